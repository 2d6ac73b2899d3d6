#pragma once

#include <string>

#include "platform/forms/Application.h"
#include "platform/forms/Bitmap.h"
#include "platform/forms/Form.h"

// A small borderless form for the X11 smoke test: a coloured picture and a
// label that report their mouse presses on stdout, and a timer that ends the
// process with exit code 0. A press on the picture also ends the process.
class SmokeForm : public forms::Form {
public:
    SmokeForm(forms::Application& app, int close_after_ms);

private:
    void Report(const std::string& control, const forms::MouseEvent& event);

    forms::Bitmap picture_;
    forms::Bitmap icon_;
};

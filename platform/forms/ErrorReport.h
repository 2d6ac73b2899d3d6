#pragma once

#include <string>

#include "platform/forms/Form.h"

namespace forms {

class Control;

// The application's own error report, for backends without the system's
// message box: an error icon, the report's text and one OK button, drawn by
// the same painting code as every form. It is open from construction until
// Dismiss().
class ErrorReport : public Form {
public:
    ErrorReport(Application& app, const std::string& caption, const std::string& text);

    bool IsOpen() const { return open_; }
    void Dismiss() { open_ = false; }

    // The report's keys: Enter, Space and Escape all dismiss it.
    void KeyPressed(Key key);

private:
    void ButtonDown(const MouseEvent& event);
    void ButtonUp(const Control& source, const MouseEvent& event);

    Control* button_ = nullptr;
    bool open_ = true;
    bool button_pressed_ = false;
};

}  // namespace forms

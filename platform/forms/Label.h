#pragma once

#include <string>

#include "Control.h"

namespace forms {

// A fixed-size line of text.
class Label : public Control {
public:
    explicit Label(Form& form, Panel* parent = nullptr);

    Property<std::string> Caption;

    // Design-time settings.
    forms::Alignment Alignment = Alignment::taLeftJustify;
    bool Transparent = false;
    forms::Color Color = clBtnFace;  // the background when not transparent
    forms::Font Font;                // starts as the form's font

    std::string AccessibleValue() const override { return Caption; }
    void Paint(Framebuffer& target, const Rect& clip) override;
};

}  // namespace forms

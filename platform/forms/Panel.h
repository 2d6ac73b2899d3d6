#pragma once

#include <memory>
#include <vector>

#include "platform/forms/Control.h"

namespace forms {

// A windowed control: a coloured area, without bevel, holding child
// controls. It lies over every non-windowed control, and its children are
// clipped to it.
class Panel : public Control {
public:
    using Control::Control;

    forms::Color Color = clBtnFace;  // design-time

    // Creates a child; the panel owns it. Children are positioned relative to
    // the panel.
    template <class T>
    T* Add() {
        auto child = std::make_unique<T>(OwnerForm(), this);
        T* raw = child.get();
        children_.push_back(std::move(child));
        return raw;
    }
    const std::vector<std::unique_ptr<Control>>& Children() const { return children_; }

    bool IsWindowed() const override { return true; }
    void Paint(Framebuffer& target, const Rect& clip) override;

private:
    std::vector<std::unique_ptr<Control>> children_;
};

}  // namespace forms

/*
 * Places controls within nested panels, works out which part of each can be seen, and paints them
 * in two passes. Positions are relative to the parent, so both rectangle methods climb the chain
 * of parents up to the form; invalidation and painting use the clipped result.
 */
#include "platform/forms/Control.h"

#include "platform/forms/Form.h"
#include "platform/forms/Panel.h"

namespace forms {

Control::Control(Form& form, Panel* parent)
    : Left(0, RepaintHook(), RepaintHook()),
      Top(0, RepaintHook(), RepaintHook()),
      Width(0, RepaintHook(), RepaintHook()),
      Height(0, RepaintHook(), RepaintHook()),
      form_(form),
      parent_(parent) {}

void Control::SetBounds(int left, int top, int width, int height) {
    Left = left;
    Top = top;
    Width = width;
    Height = height;
}

void Control::Describe(AccessibleRole role, std::string name, bool checked) {
    if (!described_) {
        // Listed on the first call only, as a node's id is its place in the form's list; later
        // calls update the description in place.
        form_.ListDescribed(this);
    }
    described_ = true;
    role_ = role;
    accessible_name_ = std::move(name);
    accessible_checked_ = checked;
    // The empty area asks for no repainting, but the call marks the form's description stale.
    form_.Invalidate({});
}

Rect Control::FormBounds() const {
    Rect r = Bounds();
    if (parent_ != nullptr) {
        const Rect p = parent_->FormBounds();
        r.x += p.x;
        r.y += p.y;
    }
    return r;
}

Rect Control::VisibleBounds() const {
    const Rect limit =
        parent_ != nullptr ? parent_->VisibleBounds() : Rect{0, 0, form_.ClientWidth, form_.ClientHeight};
    return FormBounds().Intersect(limit);
}

void Control::Invalidate() { form_.Invalidate(VisibleBounds()); }

void PaintInOrder(const std::vector<std::unique_ptr<Control>>& controls, Framebuffer& target, const Rect& clip) {
    for (const bool windowed : {false, true}) {
        for (const auto& control : controls) {
            if (control->IsWindowed() != windowed) {
                continue;
            }
            const Rect area = control->VisibleBounds().Intersect(clip);
            if (!area.Empty()) {
                control->Paint(target, area);
            }
        }
    }
}

}  // namespace forms

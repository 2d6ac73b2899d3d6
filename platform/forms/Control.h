#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Accessible.h"
#include "Backend.h"
#include "Framebuffer.h"
#include "Graphics.h"
#include "Property.h"

namespace forms {

class Form;
class Panel;

struct MouseEvent {
    MouseButton Button = MouseButton::mbLeft;
    int X = 0;  // relative to the control
    int Y = 0;
};

using MouseHandler = std::function<void(const MouseEvent&)>;

// Anything placed on a form. Moved only through Left and Top; nothing is
// ever hidden, only parked outside the visible area.
class Control {
public:
    explicit Control(Form& form, Panel* parent = nullptr);
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    Property<int> Left;
    Property<int> Top;
    Property<int> Width;
    Property<int> Height;

    MouseHandler OnMouseDown;
    MouseHandler OnMouseUp;
    MouseHandler OnMouseMove;

    void SetBounds(int left, int top, int width, int height);

    // What assistive technologies are told of the control. A control is not
    // described until this is called; the form lists described controls in
    // the order of their first description. `checked` is for toggle buttons.
    void Describe(AccessibleRole role, std::string name, bool checked = false);
    bool IsDescribed() const { return described_; }
    AccessibleRole Role() const { return role_; }
    const std::string& AccessibleName() const { return accessible_name_; }
    bool AccessibleChecked() const { return accessible_checked_; }
    // The text that the control shows, for those that show one.
    virtual std::string AccessibleValue() const { return {}; }

    // The rectangle in the parent's coordinates (the form's, or a panel's).
    Rect Bounds() const { return {Left, Top, Width, Height}; }
    // The rectangle in the form's client coordinates, not clipped.
    Rect FormBounds() const;
    // The visible part, in client coordinates: clipped to the parent panel
    // and to the client area.
    Rect VisibleBounds() const;

    Form& OwnerForm() const { return form_; }
    Panel* Parent() const { return parent_; }
    virtual bool IsWindowed() const { return false; }

    // Paints the control's own pixels into the form's framebuffer, clipped to
    // `clip` (client coordinates). The framebuffer is in device pixels, the
    // form's Scale() of them to a unit of the client area.
    virtual void Paint(Framebuffer& target, const Rect& clip) = 0;

    // Marks the control's visible area for repainting.
    void Invalidate();

protected:
    // For properties that change what the control looks like: the area is
    // repainted before the change and after it.
    std::function<void()> RepaintHook() {
        return [this] { Invalidate(); };
    }

private:
    Form& form_;
    Panel* parent_;
    bool described_ = false;
    AccessibleRole role_ = AccessibleRole::Text;
    std::string accessible_name_;
    bool accessible_checked_ = false;
};

// Paints controls in the order of the form: plain controls as created, then
// windowed ones over them, each clipped to `clip`.
void PaintInOrder(const std::vector<std::unique_ptr<Control>>& controls, Framebuffer& target, const Rect& clip);

}  // namespace forms

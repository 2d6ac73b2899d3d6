#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/forms/Accessible.h"
#include "platform/forms/AccessibleTree.h"
#include "platform/forms/Backend.h"
#include "platform/forms/Bitmap.h"
#include "platform/forms/Control.h"
#include "platform/forms/Framebuffer.h"
#include "platform/forms/Graphics.h"
#include "platform/forms/Timer.h"

namespace forms {

class Application;

enum class BorderStyle { bsNone, bsDialog };

// A top-level window and the controls and timers it owns for its whole life.
// Controls are painted in creation order, windowed controls (panels) over all
// others; the mouse goes to the topmost control under it. Once shown, it
// describes itself and its described controls to assistive technologies.
class Form : public AccessibleWindow {
public:
    explicit Form(Application& app);
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    // Design-time settings, read when the window is first shown.
    std::string Caption;
    int ClientWidth = 0;
    int ClientHeight = 0;
    forms::Color Color = clBtnFace;
    forms::Font Font;
    forms::BorderStyle BorderStyle = BorderStyle::bsDialog;
    const Bitmap* Icon = nullptr;
    // How assistive technologies present the window.
    forms::AccessibleRole AccessibleRole = AccessibleRole::Notification;

    // Runs once, through the application's error report, right after the
    // application has created the form.
    std::function<void()> OnCreate;

    // Creates a control on the form; the form owns it.
    template <class T>
    T* Add() {
        auto control = std::make_unique<T>(*this, nullptr);
        T* raw = control.get();
        controls_.push_back(std::move(control));
        return raw;
    }
    Timer* AddTimer();

    Application& App() const { return app_; }
    WindowId Window() const { return window_; }
    // Device pixels per unit of the client area, as the backend decided for
    // the window; 1 until the window opens. Everything else about the form
    // is in units.
    int Scale() const { return scale_; }
    const std::vector<std::unique_ptr<Control>>& Controls() const { return controls_; }

    // Marks an area of the client (client coordinates) for repainting.
    void Invalidate(const Rect& area);
    // The topmost control at a client point, or null.
    Control* ControlAt(int x, int y) const;

    // AccessibleWindow. A control is showing when part of it lies inside the
    // client area and no control drawn over it covers all of that part.
    const AccessibleTree& Tree() const override { return told_; }
    void DoAction(int id) override;
    // The description as it is now, which the backend learns after the pass.
    AccessibleTree Describe() const;

private:
    friend class Application;
    friend class Control;
    // The window's title: the application's for the main window.
    std::string Title() const;
    void ListDescribed(Control* control) { described_.push_back(control); }
    AccessibleNode DescribeWindow() const;
    AccessibleNode DescribeControl(std::size_t index) const;
    unsigned StatesOf(const Control& control) const;
    bool IsCovered(const Control& control, const Rect& visible) const;
    // Gives the description to the backend, or takes it back.
    void GiveDescription();
    void WithdrawDescription();
    // Tells the backend of the values and states that changed since it
    // was last told.
    void TellAccessibleChanges();
    void OpenWindow(WindowId owner);  // opens the window once, not yet shown
    void Show(WindowId owner);        // opens and shows the window, centred
    void Close();
    void PaintDirty();  // repaints and presents what changed
    // Shows again an area that the window lost, in device pixels.
    void Expose(const Rect& pixels);
    // Takes the window's new scale factor and repaints it all.
    void Rescale();
    Rect Render();  // repaints what changed; gives the area in device pixels
    void RoutePointer(const PointerInput& input);
    void CancelCapture() { captor_ = nullptr; }
    // Forgets the window without closing it, for a window that an unwinding
    // process exit leaves as it was.
    void LeaveWindowOpen() {
        WithdrawDescription();
        window_ = kNoWindow;
    }

    Application& app_;
    WindowId window_ = kNoWindow;
    int scale_ = 1;
    Framebuffer framebuffer_;  // device pixels
    Rect dirty_;               // units
    // The control that a left press captured, until the left button comes up.
    Control* captor_ = nullptr;
    std::vector<std::unique_ptr<Control>> controls_;
    std::vector<std::unique_ptr<Timer>> timers_;

    // Described controls, in reading order; a node's id is its place + 1.
    std::vector<Control*> described_;
    // What the backend was last told, while it holds the description: the
    // one copy that every bridge reads and that changes are told against.
    AccessibleTree told_;
    bool description_given_ = false;
    // Something that may change a node's value or states has changed.
    bool description_stale_ = false;
};

}  // namespace forms

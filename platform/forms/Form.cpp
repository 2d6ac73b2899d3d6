#include "platform/forms/Form.h"

#include "platform/forms/Application.h"
#include "platform/forms/Panel.h"

namespace forms {

namespace {

// The topmost control of `controls` at a point: windowed controls first,
// each with its own children above it, then the others from the last created.
Control* HitTest(const std::vector<std::unique_ptr<Control>>& controls, int x, int y) {
    for (const bool windowed : {true, false}) {
        for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
            Control* control = it->get();
            if (control->IsWindowed() != windowed || !control->VisibleBounds().Contains(x, y)) continue;
            if (const auto* panel = dynamic_cast<const Panel*>(control)) {
                if (Control* child = HitTest(panel->Children(), x, y)) return child;
            }
            return control;
        }
    }
    return nullptr;
}

}  // namespace

Form::Form(Application& app) : app_(app) {}

Form::~Form() { Close(); }

Timer* Form::AddTimer() {
    timers_.push_back(std::make_unique<Timer>(app_));
    return timers_.back().get();
}

void Form::Invalidate(const Rect& area) { dirty_ = dirty_.Union(area.Intersect({0, 0, ClientWidth, ClientHeight})); }

Control* Form::ControlAt(int x, int y) const {
    if (!Rect{0, 0, ClientWidth, ClientHeight}.Contains(x, y)) return nullptr;
    return HitTest(controls_, x, y);
}

void Form::OpenWindow(WindowId owner) {
    if (window_ != kNoWindow) return;
    WindowSpec window_spec;
    window_spec.width = ClientWidth;
    window_spec.height = ClientHeight;
    // The main window's title names the program's taskbar button.
    window_spec.title = this == app_.MainForm() && !app_.Title.empty() ? app_.Title : Caption;
    window_spec.borderless = BorderStyle == BorderStyle::bsNone;
    window_spec.icon = Icon;
    window_spec.owner = owner;
    window_ = app_.GetBackend().OpenWindow(window_spec);
    scale_ = app_.GetBackend().ScaleOf(window_);
    framebuffer_.Resize(ClientWidth * scale_, ClientHeight * scale_);
    dirty_ = {0, 0, ClientWidth, ClientHeight};
}

void Form::Show(WindowId owner) {
    OpenWindow(owner);
    // The first frame is ready before the window is mapped, so that it shows
    // at once and never as an empty window.
    Invalidate({0, 0, ClientWidth, ClientHeight});
    const Rect painted = Render();
    app_.GetBackend().ShowWindow(window_);
    app_.GetBackend().Present(window_, framebuffer_, painted);
}

void Form::Close() {
    if (window_ == kNoWindow) return;
    app_.GetBackend().CloseWindow(window_);
    window_ = kNoWindow;
    captor_ = nullptr;
}

void Form::PaintDirty() {
    if (window_ == kNoWindow) return;
    const Rect painted = Render();
    if (!painted.Empty()) app_.GetBackend().Present(window_, framebuffer_, painted);
}

void Form::Expose(const Rect& pixels) {
    if (window_ == kNoWindow) return;
    // The framebuffer keeps every pixel that is not dirty, so what the window
    // lost is shown again as it is, without painting it afresh.
    PaintDirty();
    app_.GetBackend().Present(window_, framebuffer_, pixels);
}

void Form::Rescale() {
    if (window_ == kNoWindow) return;
    const int scale = app_.GetBackend().ScaleOf(window_);
    if (scale == scale_) return;
    scale_ = scale;
    framebuffer_.Resize(ClientWidth * scale_, ClientHeight * scale_);
    Invalidate({0, 0, ClientWidth, ClientHeight});
    PaintDirty();
}

Rect Form::Render() {
    if (dirty_.Empty()) return {};
    const Rect clip = dirty_;
    dirty_ = {};
    framebuffer_.Fill(clip.Scaled(scale_), Color);
    PaintInOrder(controls_, framebuffer_, clip);
    return clip.Scaled(scale_);
}

void Form::RoutePointer(const PointerInput& input) {
    Control* target = captor_;
    MouseHandler handler;
    switch (input.kind) {
        case PointerKind::Press:
            if (target == nullptr) target = ControlAt(input.x, input.y);
            if (input.button == MouseButton::mbLeft && captor_ == nullptr) captor_ = target;
            if (target != nullptr) handler = target->OnMouseDown;
            break;
        case PointerKind::Release:
            if (captor_ == nullptr) {
                target = ControlAt(input.x, input.y);
            } else if (input.button == MouseButton::mbLeft) {
                captor_ = nullptr;
            }
            if (target != nullptr) handler = target->OnMouseUp;
            break;
        case PointerKind::Move:
            if (target == nullptr) target = ControlAt(input.x, input.y);
            if (target != nullptr) handler = target->OnMouseMove;
            break;
    }
    if (!handler) return;
    const Rect origin = target->FormBounds();
    const MouseEvent event{input.button, input.x - origin.x, input.y - origin.y};
    app_.Dispatch([&] { handler(event); });
}

}  // namespace forms

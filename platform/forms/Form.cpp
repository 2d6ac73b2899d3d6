#include "platform/forms/Form.h"

#include <utility>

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
            if (control->IsWindowed() != windowed || !control->VisibleBounds().Contains(x, y)) {
                continue;
            }
            if (const auto* panel = dynamic_cast<const Panel*>(control)) {
                if (Control* child = HitTest(panel->Children(), x, y)) {
                    return child;
                }
            }
            return control;
        }
    }
    return nullptr;
}

// Where a control comes in the painting of its siblings: plain controls in
// creation order, then windowed ones.
std::size_t PaintRank(const std::vector<std::unique_ptr<Control>>& siblings, std::size_t index) {
    return siblings[index]->IsWindowed() ? siblings.size() + index : index;
}

}  // namespace

Form::Form(Application& app) : app_(app) {}

Form::~Form() { Close(); }

Timer* Form::AddTimer() {
    timers_.push_back(std::make_unique<Timer>(app_));
    return timers_.back().get();
}

// Whatever may change how a control looks, its place or its text, may change
// its description too; that is compared once the change is painted.
void Form::Invalidate(const Rect& area) {
    dirty_ = dirty_.Union(area.Intersect({0, 0, ClientWidth, ClientHeight}));
    description_stale_ = true;
}

Control* Form::ControlAt(int x, int y) const {
    if (!Rect{0, 0, ClientWidth, ClientHeight}.Contains(x, y)) {
        return nullptr;
    }
    return HitTest(controls_, x, y);
}

std::string Form::Title() const {
    // The main window's title names the program's taskbar button.
    return this == app_.MainForm() && !app_.Title.empty() ? app_.Title : Caption;
}

void Form::OpenWindow(WindowId owner) {
    if (window_ != kNoWindow) {
        return;
    }
    WindowSpec window_spec;
    window_spec.width = ClientWidth;
    window_spec.height = ClientHeight;
    window_spec.title = Title();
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
    GiveDescription();
}

void Form::Close() {
    if (window_ == kNoWindow) {
        return;
    }
    WithdrawDescription();
    app_.GetBackend().CloseWindow(window_);
    window_ = kNoWindow;
    captor_ = nullptr;
}

void Form::PaintDirty() {
    if (window_ == kNoWindow) {
        return;
    }
    const Rect painted = Render();
    if (!painted.Empty()) {
        app_.GetBackend().Present(window_, framebuffer_, painted);
    }
    TellAccessibleChanges();
}

void Form::Expose(const Rect& pixels) {
    if (window_ == kNoWindow) {
        return;
    }
    // The framebuffer keeps every pixel that is not dirty, so what the window
    // lost is shown again as it is, without painting it afresh.
    PaintDirty();
    app_.GetBackend().Present(window_, framebuffer_, pixels);
}

void Form::Rescale() {
    if (window_ == kNoWindow) {
        return;
    }
    const int scale = app_.GetBackend().ScaleOf(window_);
    if (scale == scale_) {
        return;
    }
    scale_ = scale;
    framebuffer_.Resize(ClientWidth * scale_, ClientHeight * scale_);
    Invalidate({0, 0, ClientWidth, ClientHeight});
    PaintDirty();
}

Rect Form::Render() {
    if (dirty_.Empty()) {
        return {};
    }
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
            if (target == nullptr) {
                target = ControlAt(input.x, input.y);
            }
            if (input.button == MouseButton::mbLeft && captor_ == nullptr) {
                captor_ = target;
            }
            if (target != nullptr) {
                handler = target->OnMouseDown;
            }
            break;
        case PointerKind::Release:
            if (captor_ == nullptr) {
                target = ControlAt(input.x, input.y);
            } else if (input.button == MouseButton::mbLeft) {
                captor_ = nullptr;
            }
            if (target != nullptr) {
                handler = target->OnMouseUp;
            }
            break;
        case PointerKind::Move:
            if (target == nullptr) {
                target = ControlAt(input.x, input.y);
            }
            if (target != nullptr) {
                handler = target->OnMouseMove;
            }
            break;
    }
    if (!handler) {
        return;
    }
    const Rect origin = target->FormBounds();
    const MouseEvent event{input.button, input.x - origin.x, input.y - origin.y};
    app_.RunHandler([&] { handler(event); });
}

// --- Accessibility -------------------------------------------------------------

AccessibleNode Form::DescribeWindow() const {
    AccessibleNode node;
    node.id = kAccessibleWindowId;
    node.role = AccessibleRole;
    node.name = Title();
    node.states = window_ != kNoWindow ? kAccessibleShowing : 0u;
    node.bounds = {0, 0, ClientWidth, ClientHeight};
    return node;
}

AccessibleTree Form::Describe() const {
    AccessibleTree tree;
    tree.window = DescribeWindow();
    tree.nodes.reserve(described_.size());
    for (std::size_t i = 0; i < described_.size(); ++i) {
        tree.nodes.push_back(DescribeControl(i));
    }
    return tree;
}

AccessibleNode Form::DescribeControl(std::size_t index) const {
    const Control& control = *described_[index];
    AccessibleNode node;
    node.id = static_cast<int>(index) + 1;
    node.role = control.Role();
    node.name = control.AccessibleName();
    node.value = control.AccessibleValue();
    node.states = StatesOf(control);
    // A parked control is placed where it waits, outside the client area.
    const Rect visible = control.VisibleBounds();
    node.bounds = visible.Empty() ? control.FormBounds() : visible;
    node.has_action = static_cast<bool>(control.OnMouseDown) || static_cast<bool>(control.OnMouseUp);
    return node;
}

unsigned Form::StatesOf(const Control& control) const {
    unsigned states = control.AccessibleChecked() ? kAccessibleChecked : 0u;
    const Rect visible = control.VisibleBounds();
    if (!visible.Empty() && !IsCovered(control, visible)) {
        states |= kAccessibleShowing;
    }
    return states;
}

// Covered: a control drawn later, among its siblings or those of a panel
// that holds it, lies over all of its visible part and so takes every click
// on it (the green switch over the red one).
bool Form::IsCovered(const Control& control, const Rect& visible) const {
    for (const Control* layer = &control; layer != nullptr; layer = layer->Parent()) {
        const auto& siblings = layer->Parent() != nullptr ? layer->Parent()->Children() : controls_;
        std::size_t own_rank = 0;
        for (std::size_t i = 0; i < siblings.size(); ++i) {
            if (siblings[i].get() == layer) {
                own_rank = PaintRank(siblings, i);
            }
        }
        for (std::size_t i = 0; i < siblings.size(); ++i) {
            if (PaintRank(siblings, i) <= own_rank) {
                continue;
            }
            if (siblings[i]->VisibleBounds().Intersect(visible) == visible) {
                return true;
            }
        }
    }
    return false;
}

void Form::DoAction(int id) {
    if (window_ == kNoWindow || id < 1 || id > static_cast<int>(described_.size())) {
        return;
    }
    // A left button held on a control keeps the mouse; no click comes in between.
    if (captor_ != nullptr) {
        return;
    }
    const AccessibleNode node = DescribeControl(static_cast<std::size_t>(id) - 1);
    if (!CanAct(node)) {
        return;
    }
    // The click lands where the mouse would reach the control: its middle,
    // or else the first spot of it that no other control lies over.
    const Control* control = described_[static_cast<std::size_t>(id) - 1];
    const Rect& area = node.bounds;
    int x = area.x + area.width / 2, y = area.y + area.height / 2;
    for (int py = area.y; ControlAt(x, y) != control && py < area.Bottom(); ++py) {
        for (int px = area.x; px < area.Right(); ++px) {
            if (ControlAt(px, py) != control) {
                continue;
            }
            x = px;
            y = py;
            break;
        }
    }
    if (ControlAt(x, y) != control) {
        return;
    }
    for (const PointerKind kind : {PointerKind::Press, PointerKind::Release}) {
        app_.DeliverPointer(PointerInput{window_, kind, MouseButton::mbLeft, x, y});
    }
}

void Form::GiveDescription() {
    told_ = Describe();
    description_stale_ = false;
    description_given_ = true;
    app_.GetBackend().SetAccessible(window_, this);
}

void Form::WithdrawDescription() {
    if (!description_given_) {
        return;
    }
    description_given_ = false;
    app_.GetBackend().SetAccessible(window_, nullptr);
}

void Form::TellAccessibleChanges() {
    if (!description_given_ || !description_stale_) {
        return;
    }
    description_stale_ = false;
    AccessibleTree now = Describe();
    if (now == told_) {
        return;
    }
    const AccessibleTree before = std::exchange(told_, std::move(now));
    app_.GetBackend().AccessibleChanged(window_, before, told_);
}

}  // namespace forms

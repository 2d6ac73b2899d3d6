#include "platform/forms/win32/AccessibleLink.h"

#include <utility>

namespace forms::win32 {

const AccessibleNode* AccessibleLink::View::Node(int id) const {
    if (id == kAccessibleWindowId) return &window;
    for (const AccessibleNode& child : children) {
        if (child.id == id) return &child;
    }
    return nullptr;
}

RECT AccessibleLink::View::ScreenRect(const AccessibleNode& node) const {
    const Rect& bounds = node.bounds;
    if (node.id == kAccessibleWindowId) {
        return {origin.x, origin.y, origin.x + bounds.width * scale, origin.y + bounds.height * scale};
    }
    const LONG left = origin.x + bounds.x * scale;
    const LONG top = origin.y + bounds.y * scale;
    return {left, top, left + bounds.width * scale, top + bounds.height * scale};
}

int AccessibleLink::View::NextShowing(int id, bool forward) const {
    const int count = static_cast<int>(children.size());
    int index = -1;
    for (int i = 0; i < count; ++i) {
        if (children[static_cast<std::size_t>(i)].id == id) index = i;
    }
    if (id == kAccessibleWindowId) index = forward ? -1 : count;
    for (int i = index + (forward ? 1 : -1); i >= 0 && i < count; i += forward ? 1 : -1) {
        const AccessibleNode& child = children[static_cast<std::size_t>(i)];
        if ((child.states & kAccessibleShowing) != 0) return child.id;
    }
    return 0;
}

int AccessibleLink::View::HitTest(int x, int y) const {
    const POINT point{x, y};
    for (const AccessibleNode& child : children) {
        if ((child.states & kAccessibleShowing) == 0) continue;
        const RECT rect = ScreenRect(child);
        if (PtInRect(&rect, point)) return child.id;
    }
    const RECT client = ScreenRect(window);
    return PtInRect(&client, point) ? kAccessibleWindowId : -1;
}

AccessibleLink::AccessibleLink(HWND hwnd, WindowId window, AccessibleWindow* description, std::function<int()> scale)
    : hwnd_(hwnd),
      window_(window),
      description_(description),
      scale_(std::move(scale)),
      thread_id_(GetWindowThreadProcessId(hwnd, nullptr)) {}

std::optional<AccessibleLink::View> AccessibleLink::ReadHere() const {
    if (description_ == nullptr) return std::nullopt;
    View view;
    view.window = description_->DescribeWindow();
    view.window.id = kAccessibleWindowId;
    view.children = description_->DescribeChildren();
    view.scale = scale_ ? scale_() : 1;
    ClientToScreen(hwnd_, &view.origin);
    return view;
}

void AccessibleLink::Publish() {
    std::optional<View> view = ReadHere();
    const std::lock_guard lock(published_mutex_);
    published_ = std::move(view);
}

void AccessibleLink::Detach() {
    description_ = nullptr;
    const std::lock_guard lock(published_mutex_);
    published_.reset();
}

std::optional<AccessibleLink::View> AccessibleLink::Read() const {
    if (GetCurrentThreadId() == thread_id_) return ReadHere();
    std::optional<View> view;
    {
        const std::lock_guard lock(published_mutex_);
        view = published_;
    }
    // The window may have moved since; where it is now is asked here.
    if (view) {
        view->origin = {};
        ClientToScreen(hwnd_, &view->origin);
    }
    return view;
}

AccessibleLink::ActResult AccessibleLink::Act(int id) const {
    const HWND thread_window = thread_window_;
    if (thread_window == nullptr) return ActResult::Gone;
    if (++queued_actions_ > kMaxQueuedActions) {
        --queued_actions_;
        return ActResult::Busy;
    }
    if (PostMessageA(thread_window, kActMessage, static_cast<WPARAM>(id), static_cast<LPARAM>(window_)) == 0) {
        --queued_actions_;
        return ActResult::Gone;
    }
    return ActResult::Queued;
}

}  // namespace forms::win32

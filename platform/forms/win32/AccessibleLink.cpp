/*
 * Carries a window's description to clients on other threads, and their actions back to the
 * windows' thread. Publish stores what ReadHere builds, and Read copies it out under the same
 * mutex, asking only for the origin again. Act posts a message and counts it in a total shared by
 * all links, which ActionTaken must lower once for each message taken, or clients go on hearing
 * that the queue is busy.
 */
#include "platform/forms/win32/AccessibleLink.h"

#include <utility>

namespace forms::win32 {

const AccessibleNode* AccessibleLink::View::Reachable(int id) const {
    if (id != kAccessibleWindowId && tree.IndexInParent(id) < 0) {
        return nullptr;
    }
    return tree.Node(id);
}

AccessibleLink::AccessibleLink(HWND hwnd, WindowId window, AccessibleWindow* description, std::function<int()> scale)
    : hwnd_(hwnd),
      window_(window),
      description_(description),
      scale_(std::move(scale)),
      thread_id_(GetWindowThreadProcessId(hwnd, nullptr)) {}

std::optional<AccessibleLink::View> AccessibleLink::ReadHere() const {
    if (description_ == nullptr) {
        return std::nullopt;
    }
    View view;
    view.tree = description_->Tree();
    view.scale = scale_ ? scale_() : 1;
    ClientToScreen(hwnd_, &view.origin);
    return view;
}

void AccessibleLink::Publish() {
    // Built before the lock is taken, so a reader waits only for the move.
    std::optional<View> view = ReadHere();
    const std::lock_guard lock(published_mutex_);
    published_ = std::move(view);
}

void AccessibleLink::Detach() {
    // From here on a later Publish stores nothing as well.
    description_ = nullptr;
    const std::lock_guard lock(published_mutex_);
    published_.reset();
}

std::optional<AccessibleLink::View> AccessibleLink::Read() const {
    if (GetCurrentThreadId() == thread_id_) {
        return ReadHere();
    }
    std::optional<View> view;
    {
        const std::lock_guard lock(published_mutex_);
        view = published_;
    }
    // The window may have moved since; where it is now is asked here.
    if (view) {
        // ClientToScreen adds to the point it is given: left at a stored (100, 50), the origin
        // would come out as (200, 100).
        view->origin = {};
        ClientToScreen(hwnd_, &view->origin);
    }
    return view;
}

HRESULT AccessibleLink::ActResultCode(int id, HRESULT gone) const {
    switch (Act(id)) {
        case ActResult::Queued:
            return S_OK;
        case ActResult::Busy:
            return kBusy;
        case ActResult::Gone:
            break;
    }
    return gone;
}

AccessibleLink::ActResult AccessibleLink::Act(int id) const {
    const HWND thread_window = thread_window_;
    if (thread_window == nullptr) {
        return ActResult::Gone;
    }
    // Counting before the test keeps two threads from both taking the last place; with four
    // waiting, the count of five is taken back.
    if (++queued_actions_ > kMaxQueuedActions) {
        --queued_actions_;
        return ActResult::Busy;
    }
    if (PostMessageA(thread_window, kActMessage, static_cast<WPARAM>(id), static_cast<LPARAM>(window_)) == 0) {
        // A message that was not posted brings no ActionTaken, so its place is given back here.
        --queued_actions_;
        return ActResult::Gone;
    }
    return ActResult::Queued;
}

}  // namespace forms::win32

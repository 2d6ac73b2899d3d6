#include "platform/forms/win32/TimerWindow.h"

#include <algorithm>

namespace forms::win32 {

TimerWindow::~TimerWindow() {
    if (hwnd_ == nullptr) {
        return;
    }
    KillTimer(hwnd_, kTimerId);
    SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
}

void TimerWindow::Arm(std::optional<std::int64_t> deadline, std::int64_t now) {
    if (hwnd_ == nullptr) {
        return;
    }
    // Left alone while the deadline stands, or a stream of input would keep
    // pushing a timer at its minimum delay ahead of it.
    if (deadline == armed_deadline_) {
        return;
    }
    armed_deadline_ = deadline;
    if (!deadline) {
        KillTimer(hwnd_, kTimerId);
        return;
    }
    const std::int64_t delay = std::clamp<std::int64_t>(*deadline - now, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    SetTimer(hwnd_, kTimerId, static_cast<UINT>(delay), nullptr);
}

bool TimerWindow::Fired(WPARAM timer_id) {
    if (timer_id != kTimerId) {
        return false;
    }
    armed_deadline_.reset();
    return true;
}

}  // namespace forms::win32

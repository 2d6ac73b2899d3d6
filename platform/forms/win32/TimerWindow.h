#pragma once

// The native timer that keeps the core's timers ticking, also inside the
// system's own modal loops.

#include <windows.h>

#include <cstdint>
#include <optional>

namespace forms::win32 {

inline constexpr UINT_PTR kTimerId = 1;

// The one native window timer that drives the core's timers, on a
// message-only window.
class TimerWindow {
public:
    // Takes `hwnd`, a message-only window, to own and destroy.
    explicit TimerWindow(HWND hwnd) : hwnd_(hwnd) {}
    ~TimerWindow();
    TimerWindow(const TimerWindow&) = delete;
    TimerWindow& operator=(const TimerWindow&) = delete;

    // Sets the timer to fire at `deadline`, a time of the clock that reads
    // `now`, or stops it when there is none.
    void Arm(std::optional<std::int64_t> deadline, std::int64_t now);

    // Whether a WM_TIMER with this id is this timer's. The native timer
    // repeats, so once it fired it is armed afresh.
    bool Fired(WPARAM timer_id);

private:
    HWND hwnd_;
    std::optional<std::int64_t> armed_deadline_;
};

}  // namespace forms::win32

#pragma once

#include <cstdint>
#include <functional>

#include "platform/forms/Property.h"

namespace forms {

class Application;

// A timer driven by the event loop. Setting Interval or Enabled to the value
// it already has changes nothing; any change re-arms it, so the next tick
// comes a full interval after the change. Ticks never queue up and never
// interrupt a running handler. Intervals below the platform's timer
// resolution are raised to it.
class Timer {
public:
    explicit Timer(Application& app);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    Property<int> Interval;  // milliseconds; 1000 at creation
    Property<bool> Enabled;  // true at creation
    std::function<void()> OnTimer;

private:
    friend class Application;
    void Rearm();
    // Enabled with an interval above zero.
    bool Active() const;
    int EffectiveInterval() const;

    Application& app_;
    std::int64_t due_ = 0;
    bool running_ = false;  // its OnTimer is on the stack
};

}  // namespace forms

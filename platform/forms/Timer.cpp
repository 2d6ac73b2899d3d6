/*
 * Registers a timer with its application for its whole life and computes its due time from the
 * clock.
 */
#include "platform/forms/Timer.h"

#include <algorithm>

#include "platform/forms/Application.h"

namespace forms {

namespace {

constexpr int kInitialIntervalMs = 1000;

}  // namespace

Timer::Timer(Application& app)
    : Interval(kInitialIntervalMs, {}, [this] { Rearm(); }), Enabled(true, {}, [this] { Rearm(); }), app_(app) {
    app_.RegisterTimer(this);
    // Initial property values run no hook, so the first due time is set here.
    Rearm();
}

Timer::~Timer() { app_.UnregisterTimer(this); }

bool Timer::Active() const { return Enabled() && Interval() > 0; }

int Timer::EffectiveInterval() const { return std::max(Interval(), app_.GetBackend().TimerResolutionMs()); }

void Timer::Rearm() { due_ = app_.NowMs() + EffectiveInterval(); }

}  // namespace forms

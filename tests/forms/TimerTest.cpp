#include <gtest/gtest.h>

#include <ostream>

#include <stdexcept>

#include "platform/forms/Timer.h"
#include "tests/forms/HeadlessApp.h"

namespace forms::testing {
namespace {

// A change made from the loop at a virtual time.
struct Change {
    std::int64_t at;
    std::optional<int> interval;
    std::optional<bool> enabled;
};

struct TimerCase {
    const char* name;
    int interval;  // set at creation, time 0
    std::vector<Change> changes;
    std::int64_t until;
    std::vector<std::int64_t> ticks;
};

void PrintTo(const TimerCase& c, std::ostream* os) { *os << c.name; }

class TimerRules : public ::testing::TestWithParam<TimerCase> {};

TEST_P(TimerRules, TicksAtTheExpectedTimes) {
    const TimerCase& c = GetParam();
    HeadlessApp h;
    Form* form = h.MainForm(10, 10);
    Timer* timer = form->AddTimer();
    timer->Interval = c.interval;
    std::vector<std::int64_t> ticks;
    timer->OnTimer = [&] { ticks.push_back(h.app->NowMs()); };
    for (const Change& change : c.changes) {
        h.backend->AdvanceTo(change.at);
        h.backend->Then([timer, change] {
            if (change.interval) {
                timer->Interval = *change.interval;
            }
            if (change.enabled) {
                timer->Enabled = *change.enabled;
            }
        });
    }
    h.backend->AdvanceTo(c.until);
    h.RunScript();
    EXPECT_EQ(ticks, c.ticks);
}

INSTANTIATE_TEST_SUITE_P(
    Timer, TimerRules,
    ::testing::Values(
        TimerCase{"EveryFullInterval", 1000, {}, 3500, {1000, 2000, 3000}},
        TimerCase{"SameIntervalChangesNothing", 1000, {{700, 1000, {}}}, 2500, {1000, 2000}},
        TimerCase{"SameEnabledChangesNothing", 1000, {{700, {}, true}}, 2500, {1000, 2000}},
        TimerCase{"NewIntervalCountsFromTheChange", 1000, {{700, 500, {}}}, 2300, {1200, 1700, 2200}},
        TimerCase{"DisabledNeverTicks", 1000, {{300, {}, false}}, 5000, {}},
        TimerCase{"EnablingCountsAFullIntervalFromNow", 1000, {{300, {}, false}, {2500, {}, true}}, 4000, {3500}},
        TimerCase{"OffAndOnAtOnceRearms", 1000, {{700, {}, false}, {700, {}, true}}, 2000, {1700}},
        // The switch of the close timer: red, green, red within 200 ms, green again.
        TimerCase{"SwitchSequence",
                  2000,
                  {{500, {}, false}, {1500, 200, true}, {1600, {}, false}, {3000, {}, true}},
                  3300,
                  {3200}},
        TimerCase{"BelowResolutionIsRaised", 1, {}, 50, {15, 30, 45}},
        TimerCase{"AboveResolutionIsKept", 20, {}, 50, {20, 40}}, TimerCase{"ZeroIntervalNeverTicks", 0, {}, 1000, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A handler that runs a modal loop (the error report): other timers tick in
// it, its own timer does not re-enter, and once it returns the missed ticks
// come as one, not as a queue.
TEST(Timer, ModalLoopInsideAHandler) {
    HeadlessApp h;
    Form* form = h.MainForm(10, 10);
    Timer* slow = form->AddTimer();
    Timer* fast = form->AddTimer();
    slow->Interval = 100;
    fast->Interval = 50;
    std::vector<std::int64_t> slow_ticks, fast_ticks;
    slow->OnTimer = [&] {
        slow_ticks.push_back(h.app->NowMs());
        if (slow_ticks.size() == 1) {
            h.app->ShowErrorReport("Busy");
        }
    };
    fast->OnTimer = [&] { fast_ticks.push_back(h.app->NowMs()); };
    h.backend->AdvanceTo(300);
    h.backend->Then([&] {
        EXPECT_EQ(h.backend->OpenDialogs(), 1);
        EXPECT_EQ(slow_ticks, (std::vector<std::int64_t>{100}));
        EXPECT_EQ(fast_ticks, (std::vector<std::int64_t>{50, 100, 150, 200, 250, 300}));
    });
    h.backend->DismissReport();
    h.backend->AdvanceTo(420);
    h.RunScript();
    EXPECT_EQ(slow_ticks, (std::vector<std::int64_t>{100, 300, 400}));
}

// A failed tick leaves its handler; the timer goes on ticking while the
// report of that failure is open.
TEST(Timer, TicksWhileAReportIsOpen) {
    HeadlessApp h;
    Form* form = h.MainForm(10, 10);
    Timer* failing = form->AddTimer();
    failing->Interval = 100;
    int runs = 0;
    failing->OnTimer = [&] {
        ++runs;
        throw std::runtime_error("Disk full");
    };
    h.backend->AdvanceTo(550);
    h.backend->Then([&] {
        EXPECT_EQ(h.backend->OpenDialogs(), 1);
        EXPECT_EQ(runs, 5);
    });
    h.RunScript();
}

// With no timer enabled the loop sleeps until input comes: no wake-ups.
TEST(Timer, NoWakeUpsWithoutAnEnabledTimer) {
    struct Case {
        bool enabled;
        int wake_ups;
    };
    for (const Case c : {Case{false, 2}, Case{true, 62}}) {
        HeadlessApp h;
        Form* form = h.MainForm(10, 10);
        form->AddTimer()->Enabled = c.enabled;
        h.backend->AdvanceTo(60000);
        h.RunScript();
        // One wake-up per tick, one for the script's last step and one that ends it.
        EXPECT_EQ(h.backend->WakeUps(), c.wake_ups) << "enabled " << c.enabled;
    }
}

}  // namespace
}  // namespace forms::testing

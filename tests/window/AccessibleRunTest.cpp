// Whole runs as a screen reader meets them: the description that the window
// gives, the changes it tells of, and the actions that work it without the
// mouse.
#include <algorithm>

#include "tests/support/AccessibleLines.h"
#include "tests/window/WholeRun.h"

namespace tovrel::testing {
namespace {

using forms::headless::AccessibleChange;
using forms::headless::AccessibleEvent;

// A fixed date that must differ from Today(): the start-up then counts a new day, so 7 days become
// 8.
const std::string kYesterday = "01/01/99";

// The nodes' ids, in the order a reader meets them.
enum Id { kDate = 1, kLoadings, kDays, kRedSwitch, kGreenSwitch, kReset, kAuthor, kHint };

// The red and the green switch share this name. Act picks the node that is showing, so the same
// call presses red first and green after it.
constexpr char kSwitch[] = "The Switch";

// Changes told of the main window from a time on, as "id Value=text" or
// "id States=bits".
std::vector<std::string> ChangesFrom(const forms::headless::HeadlessBackend& screen, std::int64_t from_ms) {
    std::vector<std::string> changes;
    for (const AccessibleEvent& event : screen.AccessibleEvents()) {
        // The start is inclusive: an event at exactly from_ms is kept, which lets a test ask from
        // the time of its own step.
        if (event.time_ms < from_ms) {
            continue;
        }
        // States are printed as their sum of bits: 1 is showing, 2 is checked, so a switch that is
        // both gives "States=3".
        changes.push_back(std::to_string(event.id) + (event.change == AccessibleChange::Value
                                                          ? " Value=" + event.value
                                                          : " States=" + std::to_string(event.states)));
    }
    return changes;
}

// The parameter is the scale factor of the screen.
class AccessibleStart : public WholeRun, public ::testing::WithParamInterface<int> {};

// At any scale factor the nodes are placed in the units of the layout.
TEST_P(AccessibleStart, TreeShowsTheValuesInReadingOrder) {
    // Set before Run starts the program. The expected lines are the same for both factors, so a
    // position given in screen pixels would fail at factor 2.
    Screen().SetScale(GetParam());
    WriteCounterFileBytes(CounterFileBytes("41", kYesterday, "7"));
    At(100);
    // Then only queues the check; it runs inside Run, at 100 ms on the virtual clock. Capturing by
    // reference works because Run is called before the test's locals end.
    Then([&] {
        EXPECT_EQ(TreeLines(), (std::vector<std::string>{
                                   "0 Notification \"Tovrel\" showing 0,0 121x121",
                                   "1 Text \"Today's Date\" = \"" + Today() + "\" showing 11,48 54x13",
                                   "2 Text \"Number Of Loadings\" = \"42\" showing 11,64 54x13",
                                   "3 Text \"Number Of Days\" = \"8\" showing 11,80 54x13",
                                   "4 ToggleButton \"The Switch\" showing 72,10 41x19 action",
                                   "5 ToggleButton \"The Switch\" checked 136,10 41x19 action",
                                   "6 PushButton \"Reset Numbers\" showing 0,0 15x16 action",
                                   "7 PushButton \"Author Of The Program\" showing 9,12 20x20 action",
                                   "8 StatusLine \"Hint\" showing 0,104 121x17",
                               }));
        // Nothing has changed since the window showed.
        EXPECT_TRUE(Screen().AccessibleEvents().empty());
    });
    At(2000);
    Run();
    ASSERT_TRUE(exit_);
    EXPECT_EQ(exit_->code, 0);
}

INSTANTIATE_TEST_SUITE_P(Factors, AccessibleStart, ::testing::Values(1, 2),
                         [](const auto& info) { return "Factor" + std::to_string(info.param); });

TEST_F(WholeRun, SwitchActionHoldsTheWindowOpenAndLetsItClose) {
    WriteCounterFileBytes(CounterFileBytes("41", kYesterday, "7"));
    // Must come before 2000 ms, when the close timer would end the run.
    At(500);
    Act(kSwitch);
    At(3000);
    Then([&] {
        // Already 1000 ms past the usual end, so the action has stopped the close timer.
        EXPECT_FALSE(exit_);
        // The reader now meets the green switch, checked, where the red one was.
        EXPECT_EQ(Node(kRedSwitch).states, 0u);
        // The green switch was checked from the start but parked at x = 136. Now it has moved to x
        // = 72 and gained the showing bit, hence 2 becoming 3 in the event below.
        EXPECT_EQ(Node(kGreenSwitch).states, forms::kAccessibleShowing | forms::kAccessibleChecked);
        EXPECT_EQ(Node(kGreenSwitch).bounds, (forms::Rect{72, 10, 41, 19}));
        EXPECT_EQ(ChangesFrom(Screen(), 0), (std::vector<std::string>{"4 States=0", "5 States=3"}));
        // The counts are on the window but not yet in the file; they are saved when the run
        // closes.
        EXPECT_EQ(ReadCounterFileBytes(), CounterFileBytes("41", kYesterday, "7"));
    });
    At(10000);
    // The second action reaches the green switch and starts a 200 ms wait, so the exit is due at
    // 10000 + 200 = 10200.
    Act(kSwitch);
    At(10200);
    Run();
    ASSERT_TRUE(exit_);
    EXPECT_EQ(exit_->code, 0);
    EXPECT_EQ(exit_->time_ms, 10200);
    EXPECT_EQ(ReadCounterFileBytes(), CounterFileBytes("42", Today(), "8"));
    EXPECT_EQ(ChangesFrom(Screen(), 10000), (std::vector<std::string>{"4 States=1", "5 States=2"}));
}

TEST_F(WholeRun, ResetThroughTwoActionsSavesAndTellsTheNewValues) {
    WriteCounterFileBytes(CounterFileBytes("41", kYesterday, "7"));
    // Pressing the switch first keeps the window open. Its own changes fall at 50 ms and so stay
    // out of the lists taken from 100 ms on.
    At(50);
    Act(kSwitch);
    At(100);
    Act("Reset Numbers");
    // One action counts as one release of the button; it takes a second one to reset, so nothing
    // has changed yet.
    Then([&] {
        EXPECT_EQ(Window().ResetReleaseCount, 1);
        EXPECT_TRUE(ChangesFrom(Screen(), 100).empty());
    });
    Act("Reset Numbers");
    Then([&] {
        EXPECT_EQ(ReadCounterFileBytes(), CounterFileBytes("1", Today(), "1"));
        // The date node is not listed: the label showed today's date already, so a reset gives it
        // no new value.
        EXPECT_EQ(ChangesFrom(Screen(), 100), (std::vector<std::string>{"2 Value=1", "3 Value=1"}));
        // The button is back at its resting place and has not stayed in the pressed look.
        EXPECT_EQ(Node(kReset).bounds, (forms::Rect{0, 0, 15, 16}));
    });
    Run();
}

TEST_F(WholeRun, AuthorDiscActionSwapsTheHintLineForTheBanner) {
    WriteCounterFileBytes(CounterFileBytes("41", kYesterday, "7"));
    At(50);
    Act(kSwitch);
    At(100);
    Act("Author Of The Program");
    Then([&] {
        EXPECT_TRUE(Window().BannerShown);
        // The hint line is hidden by being moved far to the right, to x = 10000, and it loses its
        // showing bit.
        EXPECT_EQ(Node(kHint).states, 0u);
        EXPECT_EQ(Node(kHint).bounds.x, 10000);
    });
    // The scrolling banner tells of nothing.
    At(1000);
    // The banner has been moving for 900 ms by now, yet the one change listed is the hint line's.
    Then([&] { EXPECT_EQ(ChangesFrom(Screen(), 100), std::vector<std::string>{"8 States=0"}); });
    Act("Author Of The Program");
    Then([&] {
        EXPECT_FALSE(Window().BannerShown);
        EXPECT_EQ(ChangesFrom(Screen(), 1000), std::vector<std::string>{"8 States=1"});
    });
    Run();
}

// The hint line's value is the text that it shows, accent and all; each
// change is told once, however often the pointer moves over one control.
TEST_F(WholeRun, HintLineValueFollowsThePointer) {
    WriteCounterFileBytes(CounterFileBytes("41", kYesterday, "7"));
    At(100);
    // Five moves follow, but just three changes: the second stays on the date label, and the last
    // leaves the window, which keeps the text as it was.
    MoveTo(kOnDate);
    MoveTo({kOnDate.x + 1, kOnDate.y});
    Then([&] { EXPECT_EQ(Node(kHint).value, "Today`s Date."); });
    MoveTo(kOnLoadings);
    // The background has no hint, so this move empties the line; that is the "8 Value=" with
    // nothing after it.
    MoveTo(kOnBackground);
    MoveTo(kOutside);
    Then([&] {
        EXPECT_EQ(ChangesFrom(Screen(), 0),
                  (std::vector<std::string>{"8 Value=Today`s Date.", "8 Value=Number Of Loadings.", "8 Value="}));
    });
    Run();
}

// Actions that a click could not do either: each leaves the close timer to
// end the run at two seconds with the start-up texts.
struct IdleActionCase {
    const char* name;
    // Acted on one after the other, all at 100 ms in the same run.
    std::vector<int> ids;
};

void PrintTo(const IdleActionCase& c, std::ostream* os) { *os << c.name; }

class IdleAction : public WholeRun, public ::testing::WithParamInterface<IdleActionCase> {};

TEST_P(IdleAction, DoesNothing) {
    WriteCounterFileBytes(CounterFileBytes("41", kYesterday, "7"));
    At(100);
    for (const int id : GetParam().ids) {
        ActOn(id);
    }
    Then([&] {
        // A working switch action would have stopped this timer, so an enabled one shows that the
        // parked green switch took no press.
        EXPECT_TRUE(bool(Window().Timer1->Enabled));
        EXPECT_TRUE(ChangesFrom(Screen(), 0).empty());
    });
    At(2000);
    Run();
    ASSERT_TRUE(exit_);
    EXPECT_EQ(exit_->time_ms, 2000);
    EXPECT_EQ(ReadCounterFileBytes(), CounterFileBytes("42", Today(), "8"));
}

// The green switch is parked at the start, the texts and the hint line have no action, and no node
// has the ids 0, -1 or 9.
INSTANTIATE_TEST_SUITE_P(Nodes, IdleAction,
                         ::testing::Values(IdleActionCase{"ParkedGreenSwitch", {kGreenSwitch}},
                                           IdleActionCase{"TextsAndHintLine", {kDate, kLoadings, kDays, kHint}},
                                           IdleActionCase{"UnknownIds", {0, -1, kHint + 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

// No counter file is written here, which is what makes the start-up report an error.
TEST_F(WholeRun, ErrorReportIsAnAlertWhoseOkActionDismissesIt) {
    At(100);
    Then([&] {
        EXPECT_TRUE(TreeLines().empty());  // the main window is not shown yet
        const forms::AccessibleWindow* report = Screen().ReportDescription();
        ASSERT_NE(report, nullptr);
        const forms::AccessibleNode window = report->Tree().window;
        EXPECT_EQ(window.role, forms::AccessibleRole::Alert);
        EXPECT_EQ(window.name, "Tovrel");
        const std::vector<forms::AccessibleNode> nodes = report->Tree().nodes;
        ASSERT_EQ(nodes.size(), 2u);
        EXPECT_EQ(nodes[0].role, forms::AccessibleRole::Text);
        EXPECT_EQ(nodes[0].value, "File not found.");
        EXPECT_EQ(nodes[1].role, forms::AccessibleRole::PushButton);
        EXPECT_EQ(nodes[1].name, "OK");
        for (const forms::AccessibleNode& node : nodes) {
            EXPECT_EQ(node.states, forms::kAccessibleShowing) << test::NodeLine(node);
            // Cutting the node's bounds to the window's leaves them unchanged only when the node
            // lies wholly inside.
            EXPECT_EQ(node.bounds.Intersect(window.bounds), node.bounds) << test::NodeLine(node);
        }
    });
    Screen().ActInReport("OK");
    Then([&] {
        EXPECT_EQ(ReportsOpen(), 0);
        EXPECT_FALSE(Screen().Dialogs().front()->closed_while_described);
        EXPECT_TRUE(WindowShown());
        // After the failed start the label keeps its start-up text "0"; nothing was counted.
        EXPECT_EQ(Node(kLoadings).value, "0");
    });
    At(2000);
    Run();
    ASSERT_TRUE(exit_);
    // The two seconds run from the start of the program, not from the action at 100 ms that closed
    // the report.
    EXPECT_EQ(exit_->time_ms, 2000);
}

}  // namespace
}  // namespace tovrel::testing

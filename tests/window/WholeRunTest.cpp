// Whole runs of the program: the counter file before, timed input on the
// virtual clock, and what holds after.
#include <sys/stat.h>
#include <unistd.h>

#include "resources/Resources.h"
#include "tests/window/WholeRun.h"
#include "window/EmbeddedPicture.h"

namespace tovrel::testing {
namespace {

using forms::MouseButton;

// Any date other than today's will do: the start-up then counts a new day.
const std::string kYesterday = "01/01/99";

// --- Start-up, close timer and the counter file -----------------------------

TEST_F(WholeRun, TypicalRunCountsSavesAndEndsAfterTwoSeconds) {
    // Another day's file, so both counts go up by one: 41 to 42 and 7 to 8.
    WriteCounterFileBytes(CounterFileBytes("41", kYesterday, "7"));
    At(1000);
    // Then queues the check, and Run below plays it when the virtual clock stands at 1000. A plain
    // EXPECT here would run before the program has started.
    Then([&] {
        EXPECT_TRUE(WindowShown());
        EXPECT_EQ(std::string(Window().Label1->Caption), Today());
        EXPECT_EQ(std::string(Window().Label2->Caption), "42");
        EXPECT_EQ(std::string(Window().Label4->Caption), "8");
        // The new counts are shown but not yet saved; the file changes when the close timer fires
        // at 2000.
        EXPECT_EQ(ReadCounterFileBytes(), CounterFileBytes("41", kYesterday, "7"));
    });
    At(2000);
    Run();

    ASSERT_TRUE(exit_);
    EXPECT_EQ(exit_->code, 0);
    EXPECT_EQ(exit_->time_ms, 2000);
    EXPECT_EQ(ReadCounterFileBytes(), CounterFileBytes("42", Today(), "8"));
    EXPECT_TRUE(ReportMessages().empty());
}

struct CountingCase {
    const char* name;
    std::string before;  // empty: no file
    // Texts of Label2 and Label4 after the start, compared at 1000 ms.
    std::string shown_loadings;
    std::string shown_days;
    // The file's whole bytes after the exit, line ends included.
    std::string saved;
    // The messages expected over the whole run, in order. The test queues one dismissal, so a case
    // can have one report at most.
    std::vector<std::string> reports;
};

// Makes a failed case print its name instead of the raw bytes of the struct.
void PrintTo(const CountingCase& c, std::ostream* os) { *os << c.name; }

class CountingRun : public WholeRun, public ::testing::WithParamInterface<CountingCase> {};

TEST_P(CountingRun, ShowsAndSaves) {
    const CountingCase& c = GetParam();
    if (!c.before.empty()) {
        WriteCounterFileBytes(c.before);
    }
    // An open report holds back the main window, so it is closed at 100, well before the labels
    // are read at 1000.
    if (!c.reports.empty()) {
        At(100);
        Screen().DismissReport();
    }
    At(1000);
    Then([&] {
        EXPECT_EQ(std::string(Window().Label2->Caption), c.shown_loadings);
        EXPECT_EQ(std::string(Window().Label4->Caption), c.shown_days);
    });
    At(2000);
    Run();
    ASSERT_TRUE(exit_);
    EXPECT_EQ(exit_->code, 0);
    EXPECT_EQ(ReadCounterFileBytes(), c.saved);
    EXPECT_EQ(ReportMessages(), c.reports);
}

// On the same day the loadings go up and the days stay. The two spoiled files show that an error
// stops the start-up part way and that the close timer saves whatever the labels hold then. With
// "x" for the days, 41 stays uncounted and the date and days keep their start-up texts. With empty
// loadings the date is already today's, while the days are still "0".
INSTANTIATE_TEST_SUITE_P(Files, CountingRun,
                         ::testing::Values(CountingCase{"SameDay",
                                                        CounterFileBytes("41", Today(), "7"),
                                                        "42",
                                                        "7",
                                                        CounterFileBytes("42", Today(), "7"),
                                                        {}},
                                           CountingCase{"AfterFirstStart",
                                                        CounterFileBytes("0", "00.00.00", "0"),
                                                        "1",
                                                        "1",
                                                        CounterFileBytes("1", Today(), "1"),
                                                        {}},
                                           CountingCase{"SpoiledDays",
                                                        CounterFileBytes("41", Today(), "x"),
                                                        "41",
                                                        "0",
                                                        CounterFileBytes("41", "00.00.00", "0"),
                                                        {"'x' is not a valid integer value."}},
                                           CountingCase{"EmptyLoadings",
                                                        CounterFileBytes("", Today(), "7"),
                                                        "",
                                                        "0",
                                                        CounterFileBytes("", Today(), "0"),
                                                        {"'' is not a valid floating point value."}}),
                         [](const auto& info) { return std::string(info.param.name); });

// No file is written, so the start-up reports it missing and waits. The close timer goes on
// ticking behind the open report and ends the run at 2000.
TEST_F(WholeRun, MissingFileReportLeftOpenIsClosedByTheTickThatSaves) {
    At(1000);
    Then([&] {
        EXPECT_EQ(ReportMessages(), std::vector<std::string>{"File not found."});
        EXPECT_EQ(ReportsOpen(), 1);
        EXPECT_FALSE(WindowShown());
    });
    At(2000);
    Run();
    ASSERT_TRUE(exit_);
    EXPECT_EQ(exit_->code, 0);
    EXPECT_EQ(exit_->time_ms, 2000);
    EXPECT_FALSE(WindowShown());
    // The save creates the file from the start-up texts of the labels, since nothing was read or
    // counted.
    EXPECT_EQ(ReadCounterFileBytes(), CounterFileBytes("0", "00.00.00", "0"));
}

// As above, but the report is closed at 500, and then the window appears. The exit stays at 2000,
// because the close timer does not begin again when the report goes.
TEST_F(WholeRun, MissingFileReportDismissedGivesWayToTheWindow) {
    At(500);
    Screen().DismissReport();
    At(1000);
    Then([&] {
        EXPECT_TRUE(WindowShown());
        EXPECT_EQ(ReportsOpen(), 0);
        EXPECT_EQ(std::string(Window().Label1->Caption), "00.00.00");
        EXPECT_EQ(std::string(Window().Label2->Caption), "0");
        EXPECT_EQ(std::string(Window().Label4->Caption), "0");
    });
    At(2000);
    Run();
    ASSERT_TRUE(exit_);
    EXPECT_EQ(exit_->time_ms, 2000);
    EXPECT_EQ(ReadCounterFileBytes(), CounterFileBytes("0", "00.00.00", "0"));
}

// Root may write any file, so the read-only case runs in a child process that
// has given up root. Windows keeps a read-only file from everyone.
void GiveUpRoot() {
#ifndef _WIN32
    // The group has to go first, as a process that has given up root may no longer change it. Exit
    // code 2 sets a failure here apart from the 1 of a failed check.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
        _exit(2);
    }
#endif
}

TEST_F(WholeRun, ReadOnlyFileReportsAtEachTickWithoutStackingAndKeepsRunning) {
    const std::string before = CounterFileBytes("41", Today(), "7");
    WriteCounterFileBytes(before);
    // The file is read-only for everyone while its directory is open to everyone, so it is the
    // file's own mode that stops the save.
    chmod("resetw.dat", 0444);
    chmod(".", 0777);
    // The block runs in a child process, and its failed expectations do not reach the parent. It
    // therefore turns them into exit code 1, and the parent expects 0. The saves fail at 2000,
    // 4000 and 6000. The one at 4000 finds the first report open and adds none; that report is
    // closed at 4100, so the one at 6000 opens a second. That makes two messages in all, with one
    // report open at the end.
    EXPECT_EXIT(
        {
            GiveUpRoot();
            At(2100);
            Then([&] {
                // The file could be read, so the start-up reported nothing; this message comes
                // from the save that failed at 2000.
                EXPECT_EQ(ReportMessages(), std::vector<std::string>{"File access denied."});
                EXPECT_EQ(ReportsOpen(), 1);
            });
            At(4100);  // the second failure comes while the first report is still open
            Then([&] { EXPECT_EQ(ReportsOpen(), 1); });
            Screen().DismissReport();
            At(6100);
            Run();
            EXPECT_FALSE(exit_);
            EXPECT_EQ(ReportMessages(), (std::vector<std::string>{"File access denied.", "File access denied."}));
            EXPECT_EQ(ReportsOpen(), 1);
            EXPECT_EQ(ReadCounterFileBytes(), before);
            _exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// --- Switch -------------------------------------------------------------------

TEST_F(WholeRun, RedSwitchKeepsTheWindowOpenAndGreenEndsItAfter200Ms) {
    // Today's date in the file, so the days stay at 7 and only the loadings change, to 42.
    WriteCounterFileBytes(CounterFileBytes("41", Today(), "7"));
    At(500);
    Press(kOnSwitch);
    Release(kOnSwitch);
    At(10000);
    Then([&] {
        // Image6 is the green switch. At Left 72 it covers the red one; at 136 it is parked
        // outside the window, which is 121 wide.
        EXPECT_EQ(int(Window().Image6->Left), 72);
        EXPECT_FALSE(bool(Window().Timer1->Enabled));
        // The window has stood open for ten seconds without a save.
        EXPECT_EQ(ReadCounterFileBytes(), CounterFileBytes("41", Today(), "7"));
    });
    // The press alone starts the 200 ms to the end; no release is queued, and the exit still comes
    // at 10200.
    Press(kOnSwitch);
    At(10200);
    Run();
    ASSERT_TRUE(exit_);
    EXPECT_EQ(exit_->code, 0);
    EXPECT_EQ(exit_->time_ms, 10200);
    EXPECT_EQ(int(Window().Image6->Left), 136);
    EXPECT_EQ(ReadCounterFileBytes(), CounterFileBytes("42", Today(), "7"));
}

// The click at 600 sets the end for 800. The one at 700 comes in time to stop it, so the window is
// still open at 5000.
TEST_F(WholeRun, RedGreenRedWithin200MsStaysOpenAndShowsGreen) {
    WriteCounterFileBytes(CounterFileBytes("41", Today(), "7"));
    At(500);
    Click(kOnSwitch);
    At(600);
    Click(kOnSwitch);
    At(700);
    Click(kOnSwitch);
    At(5000);
    Then([&] {
        EXPECT_EQ(int(Window().Image6->Left), 72);
        // The short interval stays set even though the timer was stopped.
        EXPECT_EQ(int(Window().Timer1->Interval), 200);
    });
    // Green again, so the run ends at 5000 + 200 = 5200.
    Click(kOnSwitch);
    At(5200);
    Run();
    ASSERT_TRUE(exit_);
    EXPECT_EQ(exit_->time_ms, 5200);
}

// --- Reset button ---------------------------------------------------------------

struct ResetCase {
    const char* name;
    std::function<void(WholeRun&)> script;  // runs from t = 100, with the switch red pressed at t = 50
    // Whether the labels and the file must end at 1 loading and 1 day.
    bool reset;
    // ResetReleaseCount at the end: 0 just after a reset, 1 while one counted release still waits
    // for its second.
    int release_count_after;
};

void PrintTo(const ResetCase& c, std::ostream* os) { *os << c.name; }

class ResetRun : public WholeRun, public ::testing::WithParamInterface<ResetCase> {};

// The cases share one frame: a file of today, the switch pressed so that the window stays, then
// the case's own steps. A reset is seen in the labels, the file and the release count together.
TEST_P(ResetRun, SecondReleaseResets) {
    const ResetCase& c = GetParam();
    const std::string before = CounterFileBytes("41", Today(), "7");
    WriteCounterFileBytes(before);
    At(50);
    Click(kOnSwitch);  // keep the window open
    At(100);
    // This only adds steps to the script; they are played by Run, from 100 ms on.
    c.script(*this);
    At(60000);
    Run();
    // The close timer is stopped, so the run ends with the script and not with an exit. Without a
    // reset the file therefore keeps its old bytes, though the label shows 42.
    EXPECT_FALSE(exit_);
    EXPECT_EQ(std::string(Window().Label2->Caption), c.reset ? "1" : "42");
    EXPECT_EQ(std::string(Window().Label4->Caption), c.reset ? "1" : "7");
    EXPECT_EQ(ReadCounterFileBytes(), c.reset ? CounterFileBytes("1", Today(), "1") : before);
    EXPECT_EQ(Window().ResetReleaseCount, c.release_count_after);
    // Whichever way the button was let go, its picture must be back at its resting place.
    EXPECT_EQ(int(Window().Image3->Left), 0);
    EXPECT_EQ(int(Window().Image3->Top), 0);
}

INSTANTIATE_TEST_SUITE_P(Clicks, ResetRun,
                         ::testing::Values(ResetCase{"OneClick", [](WholeRun& r) { r.Click(kOnResetButton); }, false,
                                                     1},
                                           ResetCase{"TwoClicks",
                                                     [](WholeRun& run) {
                                                         run.Click(kOnResetButton);
                                                         // Thirty seconds between the clicks: the first
                                                         // release does not expire.
                                                         run.At(30000);
                                                         run.Click(kOnResetButton);
                                                     },
                                                     true, 0},
                                           ResetCase{"ThreeClicks",
                                                     [](WholeRun& run) {
                                                         // The second click resets and sets the count back to
                                                         // 0, so the third leaves it at 1.
                                                         for (int i = 0; i < 3; ++i) {
                                                             run.Click(kOnResetButton);
                                                         }
                                                     },
                                                     true, 1},
                                           ResetCase{"SwitchBetweenClicks",
                                                     [](WholeRun& run) {
                                                         // The count goes to 1, the switch clears it, and the
                                                         // last click brings it to 1 again, so there is no
                                                         // reset.
                                                         run.Click(kOnResetButton);
                                                         run.Click(kOnSwitch);  // green: 200 ms to the end...
                                                         run.Click(kOnSwitch);  // ...red again at once
                                                         run.Click(kOnResetButton);
                                                     },
                                                     false, 1},
                                           ResetCase{"LeftPressReleasedOutside",
                                                     [](WholeRun& run) {
                                                         // A left press keeps the mouse with the button, so a
                                                         // release outside still counts, and the click after
                                                         // it is the second.
                                                         run.Press(kOnResetButton);
                                                         run.Release(kOutside);
                                                         run.Click(kOnResetButton);
                                                     },
                                                     true, 0},
                                           ResetCase{"RightPressReleasedOutsideCountsNothing",
                                                     [](WholeRun& run) {
                                                         // With the right button a release over the
                                                         // background does not reach the reset button, so the
                                                         // click after it is the first.
                                                         run.Press(kOnResetButton, MouseButton::mbRight);
                                                         run.Release(kOnBackground, MouseButton::mbRight);
                                                         run.Click(kOnResetButton);
                                                     },
                                                     false, 1},
                                           ResetCase{"RightClicksCountToo",
                                                     [](WholeRun& run) {
                                                         // Pressed and released over the button, the right
                                                         // mouse button counts like the left one.
                                                         run.Press(kOnResetButton, MouseButton::mbRight);
                                                         run.Release(kOnResetButton, MouseButton::mbRight);
                                                         run.Click(kOnResetButton);
                                                     },
                                                     true, 0},
                                           ResetCase{"DoubleClick",
                                                     [](WholeRun& run) {
                                                         // Both clicks come at the same virtual time, and
                                                         // each release must count.
                                                         run.Click(kOnResetButton);
                                                         run.Click(kOnResetButton);
                                                     },
                                                     true, 0},
                                           ResetCase{"AuthorIconPressReleasedElsewhereClearsTheCount",
                                                     [](WholeRun& run) {
                                                         // Pressing the author icon clears the count,
                                                         // wherever the release comes; the last click is
                                                         // therefore a first one again.
                                                         run.Click(kOnResetButton);
                                                         run.Press(kOnAuthorIcon);
                                                         run.Release(kOutside);
                                                         run.Click(kOnResetButton);
                                                     },
                                                     false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WholeRun, ResetPressShowsThePressedLook) {
    WriteCounterFileBytes(CounterFileBytes("41", Today(), "7"));
    At(100);
    Press(kOnResetButton);
    Then([&] {
        // The pressed look is the picture moved two pixels right and down.
        EXPECT_EQ(int(Window().Image3->Left), 2);
        EXPECT_EQ(int(Window().Image3->Top), 2);
    });
    Release(kOnResetButton);
    // No later time is queued, so the run ends with the script at 100 ms, after the release has
    // put the picture back.
    Run();
    EXPECT_EQ(int(Window().Image3->Left), 0);
}

TEST_F(WholeRun, ResetInTheFirstTwoSecondsAndTheCloseTimerWriteTheSameLines) {
    WriteCounterFileBytes(CounterFileBytes("41", kYesterday, "7"));
    // The switch is left alone, so the close timer still runs and saves a second time at 2000.
    // That save must write 1 and 1 again and count nothing more.
    At(100);
    Click(kOnResetButton);
    Click(kOnResetButton);
    Then([&] { EXPECT_EQ(ReadCounterFileBytes(), CounterFileBytes("1", Today(), "1")); });
    At(2000);
    Run();
    ASSERT_TRUE(exit_);
    EXPECT_EQ(exit_->time_ms, 2000);
    EXPECT_EQ(ReadCounterFileBytes(), CounterFileBytes("1", Today(), "1"));
}

// With no file to read, the labels hold the start-up texts when the two clicks come. The reset
// sets both counts to 1 but leaves the date as "00.00.00", and that is what it saves.
TEST_F(WholeRun, ResetAfterAFailedStartSavesTheStartUpTexts) {
    At(100);
    Screen().DismissReport();
    Click(kOnResetButton);
    Click(kOnResetButton);
    Then([&] { EXPECT_EQ(ReadCounterFileBytes(), CounterFileBytes("1", "00.00.00", "1")); });
    Run();
}

// --- Hint line -------------------------------------------------------------------

TEST_F(WholeRun, HintLineExplainsWhatThePointerIsOver) {
    WriteCounterFileBytes(CounterFileBytes("41", Today(), "7"));
    struct Hint {
        Point where;
        const char* text;
    };
    // The background comes last, so that the empty text must replace a hint which was there.
    const std::vector<Hint> hints = {
        {kOnDate, "Today`s Date."},
        {kOnLoadings, "Number Of Loadings."},
        {kOnDays, "Number Of Days."},
        {kOnAuthorIcon, "Author Of The Program."},
        {kOnResetButton, "To Reset Numbers."},
        {kOnSwitch, "The Switch."},
        {kOnBackground, ""},
    };
    const auto expect_hint = [&](const char* text) {
        // The text is captured by value because the check runs long after expect_hint has returned
        // and its parameter is gone.
        Then([&, text] { EXPECT_EQ(std::string(Window().Label5->Caption), text); });
    };
    At(10);
    expect_hint("");
    MoveTo(kOnDate);
    for (const Hint& hint : hints) {
        MoveTo(hint.where);
        expect_hint(hint.text);
    }
    // Green covers red: its own picture now takes the pointer.
    Click(kOnSwitch);
    // Passing over the background empties the line first, so the text checked next must come from
    // the green picture and cannot be left over.
    MoveTo(kOnBackground);
    MoveTo(kOnSwitch);
    expect_hint("The Switch.");
    // Leaving for the hint line itself or out of the window keeps the text.
    MoveTo(kOnDays);
    MoveTo(kOnHintLine);
    MoveTo(kOutside);
    Run();
    // The days label was the last control with a hint that the pointer crossed; neither the hint
    // line nor the place outside changed the text.
    EXPECT_EQ(std::string(Window().Label5->Caption), "Number Of Days.");
}

// --- Credits banner -------------------------------------------------------------

TEST_F(WholeRun, BannerSlidesInAndWrapsAround) {
    WriteCounterFileBytes(CounterFileBytes("41", Today(), "7"));
    At(50);
    // Stops the close timer; the banner needs far longer than two seconds to pass.
    Click(kOnSwitch);
    At(100);
    MoveTo(kOnDays);
    Press(kOnAuthorIcon);
    Then([&] {
        // Here the pressed look moves the picture left and up, from Left 9 to 7.
        EXPECT_EQ(int(Window().Image2->Left), 7);
        EXPECT_EQ(int(Window().Image2->Top), 10);
    });
    Release(kOnAuthorIcon);
    Then([&] {
        // The banner starts on the release, not on the press. The hint line goes far out of sight,
        // the panel takes its place at 0, and the credits picture starts at 130, beyond the right
        // edge at 121.
        EXPECT_TRUE(Window().BannerShown);
        EXPECT_EQ(int(Window().Image2->Left), 9);
        EXPECT_EQ(int(Window().Label5->Left), 10000);
        EXPECT_EQ(int(Window().Panel1->Left), 0);
        EXPECT_EQ(int(Window().Image4->Left), 130);
    });
    // Ten steps bring the first column into view at the right edge.
    At(100 + 10 * forms::kTimerResolutionMs);
    Then([&] { EXPECT_EQ(int(Window().Image4->Left), 120); });
    // Over the author icon while the banner shows: set, but not seen.
    MoveTo(kOnAuthorIcon);
    // Higher than any position the picture takes, so that the first reading replaces it.
    int lowest = 1000;
    bool wrapped_to_128 = false;
    // From 120 it takes 120 + 751 = 871 ticks of one pixel to reach -751, and the next one wraps
    // to 128. 900 ticks cover this with 28 to spare.
    for (int step = 0; step < 900; ++step) {
        Screen().AdvanceBy(forms::kTimerResolutionMs);
        Then([&] {
            const int left = Window().Image4->Left;
            // Compared before lowest is updated: lowest then still speaks of the earlier ticks, so
            // 128 counts as a wrap only after -751 has been reached.
            if (lowest == -751 && left == 128) {
                wrapped_to_128 = true;
            }
            lowest = std::min(lowest, left);
        });
    }
    // Queued like the steps above; outside Then it would read both variables before a single tick
    // had run.
    Then([&] {
        EXPECT_EQ(lowest, -751);
        EXPECT_TRUE(wrapped_to_128);
    });
    // Hiding brings the hint line back with its last text; showing again starts from 130.
    Click(kOnAuthorIcon);
    Then([&] {
        EXPECT_FALSE(Window().BannerShown);
        EXPECT_EQ(int(Window().Label5->Left), 0);
        // This text was set while the line was out of sight, when the pointer moved onto the icon.
        EXPECT_EQ(std::string(Window().Label5->Caption), "Author Of The Program.");
        EXPECT_EQ(int(Window().Image4->Left), 0);
        // Hidden, the panel waits at 130, outside the window.
        EXPECT_EQ(int(Window().Panel1->Left), 130);
        EXPECT_FALSE(bool(Window().Timer2->Enabled));
    });
    Screen().AdvanceBy(1000);
    // A second later the picture has not moved, as Timer2 is stopped.
    Then([&] { EXPECT_EQ(int(Window().Image4->Left), 0); });
    Click(kOnAuthorIcon);
    Then([&] { EXPECT_EQ(int(Window().Image4->Left), 130); });
    Run();
}

// The switch is not pressed here. Showing the banner starts a timer of its own and leaves the
// close timer to end the run at 2000.
TEST_F(WholeRun, BannerDoesNotStopTheCloseTimer) {
    WriteCounterFileBytes(CounterFileBytes("41", Today(), "7"));
    At(100);
    Click(kOnAuthorIcon);
    At(2000);
    Run();
    ASSERT_TRUE(exit_);
    EXPECT_EQ(exit_->time_ms, 2000);
}

// Where the clock of day is coarser than the timer, as on some systems, the
// ticks that read the same millisecond move nothing: in one second of 15 ms
// ticks a clock of 50 ms steps lets the credits move 20 pixels, not 66.
TEST_F(WholeRun, BannerStepsAtMostOncePerMillisecondReading) {
    WriteCounterFileBytes(CounterFileBytes("41", Today(), "7"));
    Screen().SetTimeOfDayResolution(50);
    // Starting on a step of the 50 ms clock makes the count exact: from 50 to 1050 there are 1000
    // / 50 = 20 new readings, so the picture goes from 130 to 110.
    At(50);
    Click(kOnSwitch);
    Click(kOnAuthorIcon);
    At(1050);
    Then([&] { EXPECT_EQ(int(Window().Image4->Left), 130 - 20); });
    Run();
}

// --- Pixels ---------------------------------------------------------------------

TEST_F(WholeRun, WindowAtStartMatchesTheLayout) {
    WriteCounterFileBytes(CounterFileBytes("41", Today(), "7"));
    At(100);
    // The script ends at 100 ms, before the close timer fires, so the pixels read below are those
    // of the window as it started.
    Run();
    const forms::Framebuffer& pixels = Screen().MainPixels();
    // Asserted and not just expected, since the loops below index the pixels by this size.
    ASSERT_EQ(pixels.width, 121);
    ASSERT_EQ(pixels.height, 121);

    // The switch shows red in the middle of its oval.
    const forms::Color middle_of_switch = pixels.At(72 + 19, 10 + 8);
    // Red sits in bits 16 to 23 of the colour and green in bits 8 to 15. Wide limits are enough to
    // tell a red switch from a green one.
    EXPECT_GT((middle_of_switch >> 16) & 0xFF, 0x80u);
    EXPECT_LT((middle_of_switch >> 8) & 0xFF, 0x60u);

    // The hint strip below the background is black.
    for (int y = 104; y < 121; ++y) {
        for (int x = 0; x < 121; ++x) {
            // Stops at the first wrong pixel, so that a bad strip does not give up to 17 * 121
            // failures.
            ASSERT_EQ(pixels.At(x, y), forms::clBlack) << x << "," << y;
        }
    }

    // The date's text is drawn inside its label and nowhere else on that row band.
    const forms::Bitmap background = EmbeddedPicture(resources::Background());
    int changed_inside = 0;
    for (int y = 48; y < 48 + 13; ++y) {
        for (int x = 0; x < 121; ++x) {
            // The label covers x from 11 to 64 and the rows from 48 to 60; the right and lower
            // ends are exclusive.
            const bool inside = x >= 11 && x < 11 + 54;
            // A pixel equal to the background picture's was not drawn on.
            if (pixels.At(x, y) == background.Pixel(x, y)) {
                continue;
            }
            if (inside) {
                ++changed_inside;
            } else {
                ADD_FAILURE() << "changed outside the date label at " << x << "," << y;
            }
        }
    }
    // Without this an empty label would pass, as it changes nothing outside either.
    EXPECT_GT(changed_inside, 20);
}

// --- A dense screen ----------------------------------------------------------------

// At factor 2 the window has twice the pixels each way and shows the
// pictures drawn for that factor; clicks at doubled places work the switch
// and the reset button, and the program's places stay those of its layout.
TEST_F(WholeRun, AtFactorTwoClicksAtDoubledPlacesWork) {
    // Must be set before the program starts, as the window takes its size and pictures from it.
    Screen().SetScale(2);
    WriteCounterFileBytes(CounterFileBytes("41", Today(), "7"));
    // Input is given in screen pixels, so at factor 2 the switch at 90,18 is reached at 180,36.
    const auto twice = [](Point p) { return Point{2 * p.x, 2 * p.y}; };
    At(500);
    // The switch comes first, at 500, to keep the window open until 5000; the two clicks after it
    // make the reset.
    Click(twice(kOnSwitch));
    Click(twice(kOnResetButton));
    Click(twice(kOnResetButton));
    At(5000);
    Then([&] {
        // The program's own places are not doubled: the green switch is at 72, as at factor 1.
        EXPECT_EQ(int(Window().Image6->Left), 72);
        EXPECT_EQ(ReadCounterFileBytes(), CounterFileBytes("1", Today(), "1"));
    });
    MoveTo(twice(kOnLoadings));
    Then([&] { EXPECT_EQ(std::string(Window().Label5->Caption), "Number Of Loadings."); });
    // Ends the run 200 ms later, at 5200, as at factor 1.
    Click(twice(kOnSwitch));
    At(5200);
    Run();
    ASSERT_TRUE(exit_);
    EXPECT_EQ(exit_->time_ms, 5200);

    const forms::Framebuffer& pixels = Screen().MainPixels();
    // 2 * 121 each way.
    ASSERT_EQ(pixels.width, 242);
    ASSERT_EQ(pixels.height, 242);
    // Right of the labels and below the switch only the background shows:
    // the one drawn for factor 2, which its factor-1 pixels enlarged are not.
    const forms::Bitmap background = EmbeddedPicture(resources::Background());
    const forms::Bitmap drawn = background.AtScale(2);
    int differs_from_enlarged = 0;
    // The area is 138 rows of 102 pixels, 14076 in all, and is given in layout units times two.
    for (int y = 2 * 35; y < 2 * 104; ++y) {
        for (int x = 2 * 70; x < 2 * 121; ++x) {
            ASSERT_EQ(pixels.At(x, y), drawn.Pixel(x, y)) << x << "," << y;
            // Halving both places maps each block of 2 by 2 pixels to one pixel of the factor-1
            // picture, which is what plain enlarging would show.
            if (pixels.At(x, y) != background.Pixel(x / 2, y / 2)) {
                ++differs_from_enlarged;
            }
        }
    }
    // An enlarged picture would give 0 differences here, so this tells the two apart even though
    // many pixels may agree.
    EXPECT_GT(differs_from_enlarged, 1000);
}

}  // namespace
}  // namespace tovrel::testing

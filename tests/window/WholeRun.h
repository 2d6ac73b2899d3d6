#pragma once

// Whole runs of Tovrel on the headless backend: a scratch directory with the
// counter file as a case gives it, a script of timed input, and the program
// run from its entry to its exit on the virtual clock.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/forms/Application.h"
#include "platform/forms/headless/HeadlessBackend.h"
#include "tests/support/ScratchDirectory.h"
#include "window/TForm1.h"

namespace tovrel::testing {

// Places inside the controls, in client coordinates.
struct Point {
    int x;
    int y;
};
inline constexpr Point kOnBackground{90, 60};
inline constexpr Point kOnAuthorIcon{22, 26};  // clear of the reset button's corner
inline constexpr Point kOnDate{20, 52};
inline constexpr Point kOnLoadings{20, 68};
inline constexpr Point kOnDays{20, 84};
inline constexpr Point kOnResetButton{5, 5};
inline constexpr Point kOnSwitch{90, 18};
inline constexpr Point kOnHintLine{60, 110};
inline constexpr Point kOutside{300, 300};

// The counter file's bytes for three texts.
std::string CounterFileBytes(const std::string& loadings, const std::string& date, const std::string& days);
std::string ReadCounterFileBytes();  // "<missing>" when there is no file
void WriteCounterFileBytes(const std::string& bytes);
std::string Today();

class WholeRun : public ::testing::Test {
public:
    WholeRun();

    // Runs the program until it exits or the script ends.
    void Run();

    forms::headless::HeadlessBackend& Screen() { return *screen_; }
    TForm1& Window() { return *Form1; }

    // Script shorthands; each step remembers the line of the test that added it.
    using Where = forms::headless::HeadlessBackend::Where;
    using Button = forms::MouseButton;
    void Click(Point p, Where where = Where::current()) { screen_->Click(p.x, p.y, Button::mbLeft, where); }
    void Press(Point p, Button b = Button::mbLeft, Where where = Where::current()) {
        screen_->Press(p.x, p.y, b, where);
    }
    void Release(Point p, Button b = Button::mbLeft, Where where = Where::current()) {
        screen_->Release(p.x, p.y, b, where);
    }
    void MoveTo(Point p, Where where = Where::current()) { screen_->Move(p.x, p.y, where); }
    void At(std::int64_t time_ms, Where where = Where::current()) { screen_->AdvanceTo(time_ms, where); }
    void Then(std::function<void()> check, Where where = Where::current()) { screen_->Then(std::move(check), where); }
    // A screen reader's action on the showing node of that name, or on a node by id.
    void Act(const std::string& name, Where where = Where::current()) { screen_->Act(name, where); }
    void ActOn(int id, Where where = Where::current()) { screen_->ActOn(id, where); }

    // The main window's description as lines (tests/support/AccessibleLines.h);
    // empty while it has none.
    std::vector<std::string> TreeLines() const;
    // The main window's node of this id, as described now.
    forms::AccessibleNode Node(int id) const;

    std::optional<forms::headless::ProcessExit> exit_;
    // The messages of every report shown so far, in order.
    std::vector<std::string> ReportMessages() const;
    int ReportsOpen() const { return screen_->OpenDialogs(); }
    bool WindowShown() const;

private:
    test::ScratchDirectory dir_{"tovrel-run-"};
    forms::headless::HeadlessBackend* screen_;
    std::unique_ptr<forms::Application> app_;
};

}  // namespace tovrel::testing

#pragma once

// A display without a screen, for tests: a virtual clock that a script
// advances, input that the script injects, framebuffers that tests read, and
// an exit that unwinds to the test with the exit code.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

#include "platform/forms/Backend.h"

namespace forms::headless {

// Thrown by ExitProcess(); carries the code and the virtual time of the exit.
struct ProcessExit {
    int code;
    std::int64_t time_ms;
};

// Thrown by WaitForEvents() when the script has no steps left.
struct ScriptEnd {
    std::int64_t time_ms;
};

struct WindowRecord {
    WindowSpec window_spec;  // in units
    int scale = 1;
    bool shown = false;
    bool closed = false;
    // A report: the core announced it through ShowSystemReport just before it
    // opened the window. `message` is what the report says.
    bool dialog = false;
    std::string message;
    std::int64_t opened_at = 0;
    Framebuffer pixels;  // what was presented last, in device pixels
    // The description that SetAccessible gave, while it holds.
    AccessibleWindow* description = nullptr;
    // The window was closed before its description was taken back.
    bool closed_while_described = false;
};

// What changed of one node in a pass, as a test reads it.
enum class AccessibleChange {
    Value,   // the node's value text changed
    States,  // the node's states changed (shown or parked, checked)
};

// One change of a node that an AccessibleChanged call carried, with the node
// as it was after the pass.
struct AccessibleEvent {
    std::int64_t time_ms = 0;
    WindowId window = kNoWindow;
    int id = 0;
    AccessibleChange change = AccessibleChange::Value;
    std::string value;
    unsigned states = 0;
};

class HeadlessBackend : public Backend {
public:
    // The time of day at virtual time 0 is this many milliseconds past a second.
    explicit HeadlessBackend(int time_of_day_msec_at_zero = 0);
    ~HeadlessBackend() override;

    // A clock of day that moves in steps of this many milliseconds, as the
    // coarse clocks of some systems do; 1 by default.
    void SetTimeOfDayResolution(int ms) { tod_resolution_ms_ = ms; }
    // The scale factor of the windows opened from now on, as a dense screen
    // would have it; 1 by default. Windows and their pixels are that many
    // times larger, and script coordinates are device pixels.
    void SetScale(int factor) { scale_ = factor; }

    // --- The script, consumed in order by WaitForEvents(). Pointer steps go
    // --- to the main window (the first window opened) at the current time.
    // --- Each step remembers where the test added it, so that a step the run
    // --- never reached can be named.
    using Where = std::source_location;
    void Press(int x, int y, MouseButton button = MouseButton::mbLeft, Where where = Where::current());
    void Release(int x, int y, MouseButton button = MouseButton::mbLeft, Where where = Where::current());
    void Move(int x, int y, Where where = Where::current());
    // A press, then a release.
    void Click(int x, int y, MouseButton button = MouseButton::mbLeft, Where where = Where::current());
    // Lets time pass up to `time_ms`: every deadline due by then is delivered
    // in order.
    void AdvanceTo(std::int64_t time_ms, Where where = Where::current());
    void AdvanceBy(std::int64_t ms, Where where = Where::current());
    // Presses Enter in the open report.
    void DismissReport(Where where = Where::current());
    // A left click in the open report; negative coordinates count from its
    // right or bottom edge (-1 is the last pixel column or row).
    void ClickInReport(int x, int y, Where where = Where::current());
    // A key, or the window manager's close request, for the open report, or
    // for the main window when no report is open.
    void PressKey(Key key, Where where = Where::current());
    void RequestClose(Where where = Where::current());
    // The action of the main window's showing node of this name, as a
    // screen reader runs it on what it is shown; or of any node by its id.
    void Act(std::string name, Where where = Where::current());
    void ActOn(int id, Where where = Where::current());
    // The action of the open report's showing node of this name.
    void ActInReport(std::string name, Where where = Where::current());
    // Runs a check at this point of the script.
    void Then(std::function<void()> check, Where where = Where::current());

    // The steps that the run never reached, each named by what it does and
    // where the test added it. A run that ends with any left has skipped them.
    std::vector<std::string> UnreachedSteps() const;

    // --- What happened. When the script ends or the process exits, the
    // --- records keep the screen as it was at that moment.
    std::int64_t Now() const { return now_; }
    const std::map<WindowId, WindowRecord>& Windows() const { return windows_; }
    // Every report opened so far, in order.
    std::vector<const WindowRecord*> Dialogs() const;
    // Reports open (shown and not closed) now.
    int OpenDialogs() const;
    // The main window's presented pixels.
    const Framebuffer& MainPixels() const;
    int WakeUps() const { return wake_ups_; }
    // The descriptions that the main window and the open report hold now,
    // or null.
    AccessibleWindow* MainDescription() const;
    AccessibleWindow* ReportDescription() const;
    // Every change that AccessibleChanged carried so far, node by node, in
    // order.
    const std::vector<AccessibleEvent>& AccessibleEvents() const { return accessible_events_; }

    // Backend
    WindowId OpenWindow(const WindowSpec& window_spec) override;
    void ShowWindow(WindowId window) override;
    void CloseWindow(WindowId window) override;
    int ScaleOf(WindowId window) const override;
    void Present(WindowId window, const Framebuffer& pixels, const Rect& area) override;
    void WaitForEvents() override;
    std::int64_t NowMs() override { return now_; }
    int TimeOfDayMSec() override;
    void DrawText(Framebuffer& target, const Rect& clip, const Rect& box, std::string_view text, const Font& font,
                  Alignment alignment) override;
    // Notes the report's text and declines, so that the core shows its own
    // report, which the script can then click and read.
    bool ShowSystemReport(WindowId owner, const std::string& caption, const std::string& text) override;
    void SetAccessible(WindowId window, AccessibleWindow* description) override;
    void AccessibleChanged(WindowId window, const AccessibleTree& before, const AccessibleTree& after) override;
    [[noreturn]] void ExitProcess(int code) override;

private:
    struct Step;
    void AddStep(Step step, std::string what, const Where& where);
    void AddPointer(PointerKind kind, int x, int y, MouseButton button, const Where& where);
    void TakeStep(const Step& step);
    void AddAction(WindowId (HeadlessBackend::*target)() const, std::string name, int id, const Where& where);
    void TakeAction(const Step& step);
    // The first window that is not a report, or kNoWindow.
    WindowId MainWindow() const;
    // The newest open report, or kNoWindow.
    WindowId OpenDialog() const;

    std::vector<Step> steps_;  // defined in the source
    std::size_t next_step_ = 0;
    std::int64_t now_ = 0;
    int tod_offset_;
    int tod_resolution_ms_ = 1;
    int scale_ = 1;
    int wake_ups_ = 0;
    WindowId next_id_ = 1;
    std::map<WindowId, WindowRecord> windows_;
    // The text of the report that the core announced and is about to open.
    std::optional<std::string> announced_report_;
    std::vector<AccessibleEvent> accessible_events_;
};

}  // namespace forms::headless

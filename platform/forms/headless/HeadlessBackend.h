#pragma once

// A display without a screen, for tests: a virtual clock that a script
// advances, input that the script injects, framebuffers that tests read, and
// an exit that unwinds to the test with the exit code.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../Backend.h"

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
    WindowSpec window_spec;
    bool shown = false;
    bool closed = false;
    std::int64_t opened_at = 0;
    Framebuffer pixels;  // what was presented last
};

class HeadlessBackend : public Backend {
public:
    // The platform timer resolution of this backend, like the X11 one.
    static constexpr int kTimerResolutionMs = 15;
    // The time of day at virtual time 0 is this many milliseconds past a second.
    explicit HeadlessBackend(int time_of_day_msec_at_zero = 0);
    ~HeadlessBackend() override;

    // --- The script, consumed in order by WaitForEvents(). Pointer steps go
    // --- to the main window (the first window opened) at the current time.
    void Press(int x, int y, MouseButton button = MouseButton::mbLeft);
    void Release(int x, int y, MouseButton button = MouseButton::mbLeft);
    void Move(int x, int y);
    void Click(int x, int y, MouseButton button = MouseButton::mbLeft);  // press, then release
    // Lets time pass up to `time_ms`: every deadline due by then is delivered
    // in order.
    void AdvanceTo(std::int64_t time_ms);
    void AdvanceBy(std::int64_t ms);
    // Presses Enter in the open dialog (the newest window that has an owner).
    void DismissReport();
    // A left click in the open dialog; negative coordinates count from its
    // right or bottom edge (-1 is the last column or row).
    void ClickInReport(int x, int y);
    // A key, or the window manager's close request, for the open dialog, or
    // for the main window when no dialog is open.
    void PressKey(Key key);
    void RequestClose();
    // Runs a check at this point of the script.
    void Then(std::function<void()> check);

    // --- What happened. When the script ends or the process exits, the
    // --- records keep the screen as it was at that moment.
    std::int64_t Now() const { return now_; }
    const std::map<WindowId, WindowRecord>& Windows() const { return windows_; }
    // Every dialog opened so far, in order.
    std::vector<const WindowRecord*> Dialogs() const;
    // Dialogs open (shown and not closed) now.
    int OpenDialogs() const;
    // The main window's presented pixels.
    const Framebuffer& MainPixels() const;
    int WakeUps() const { return wake_ups_; }

    // Backend
    void SetSink(EventSink* sink) override;
    WindowId OpenWindow(const WindowSpec& window_spec) override;
    void ShowWindow(WindowId window) override;
    void CloseWindow(WindowId window) override;
    void Present(WindowId window, const Framebuffer& pixels, const Rect& area) override;
    void WaitForEvents() override;
    std::int64_t NowMs() override { return now_; }
    int TimeOfDayMSec() override;
    int TimerResolutionMs() const override { return kTimerResolutionMs; }
    void DrawText(Framebuffer& target, const Rect& clip, const Rect& box, std::string_view text, const Font& font,
                  Alignment alignment) override;
    bool ShowMessageBox(WindowId owner, const std::string& caption, const std::string& text) override;
    [[noreturn]] void ExitProcess(int code) override;

private:
    struct Step;
    void AddPointer(PointerKind kind, int x, int y, MouseButton button);
    // The first window that is not a dialog, or kNoWindow.
    WindowId MainWindow() const;
    static bool IsDialog(const WindowRecord& record);
    // The newest open dialog, or kNoWindow.
    WindowId OpenDialog() const;

    std::vector<Step> steps_;  // defined in the source
    std::size_t next_step_ = 0;
    EventSink* sink_ = nullptr;
    std::int64_t now_ = 0;
    int tod_offset_;
    int wake_ups_ = 0;
    WindowId next_id_ = 1;
    std::map<WindowId, WindowRecord> windows_;
};

}  // namespace forms::headless

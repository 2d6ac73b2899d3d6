#pragma once

// The one small interface between the form library and a display system.
// A backend knows nothing of controls: it opens windows, shows pixels,
// delivers raw input, keeps time and wakes the loop.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/forms/Accessible.h"
#include "platform/forms/AccessibleTree.h"
#include "platform/forms/Bitmap.h"
#include "platform/forms/Framebuffer.h"
#include "platform/forms/Graphics.h"

namespace forms {

// Shorter timer intervals are raised to this. It is the usual tick of the
// Windows clock (15.6 ms), no finer than which a window timer fires; the
// other backends keep the same step, so that timers run alike everywhere.
inline constexpr int kTimerResolutionMs = 15;

using WindowId = int;
inline constexpr WindowId kNoWindow = 0;

enum class MouseButton { mbLeft, mbRight, mbMiddle };
enum class PointerKind { Press, Release, Move };

struct PointerInput {
    WindowId window = kNoWindow;
    PointerKind kind = PointerKind::Move;
    MouseButton button = MouseButton::mbLeft;  // for presses and releases
    int x = 0;                                 // client coordinates, in units
    int y = 0;
};

enum class Key { Enter, Space, Escape, Other };

// Sizes are in units. The backend decides one whole scale factor per window,
// the device pixels per unit (ScaleOf), and makes the window that much larger.
struct WindowSpec {
    int width = 0;  // client size
    int height = 0;
    std::string title;
    bool borderless = false;
    const Bitmap* icon = nullptr;  // 32 x 32, may be null
    // A dialog is owned by (transient for) this window and centred over it;
    // kNoWindow centres the window on the screen.
    WindowId owner = kNoWindow;
};

// What the core hears from the backend. Calls arrive on the one thread, from
// inside WaitForEvents() or from inside a native modal loop.
class EventSink {
public:
    virtual void OnPointer(const PointerInput& input) = 0;
    virtual void OnKey(WindowId window, Key key) = 0;
    // `area` is in device pixels.
    virtual void OnExpose(WindowId window, const Rect& area) = 0;
    // The window's scale factor changed (ScaleOf); it has the new size
    // already and waits for its pixels.
    virtual void OnScaleChange(WindowId window) = 0;
    virtual void OnCloseRequest(WindowId window) = 0;
    // The time that NextDeadline() gave has come.
    virtual void OnDeadline() = 0;
    // The monotonic time (NowMs) at which the core wants OnDeadline, if any.
    virtual std::optional<std::int64_t> NextDeadline() = 0;

protected:
    ~EventSink() = default;
};

// Each display system implements the pure functions; the others have
// defaults that a backend overrides only where its system differs.
class Backend {
public:
    virtual ~Backend() = default;

    // The core that hears of input and deadlines; null detaches it.
    void SetSink(EventSink* sink) { sink_ = sink; }

    // Creates a window, not yet shown.
    virtual WindowId OpenWindow(const WindowSpec& window_spec) = 0;
    virtual void ShowWindow(WindowId window) = 0;
    virtual void CloseWindow(WindowId window) = 0;
    // Device pixels per unit of an open window, from 1 to kMaxScale. Input
    // reaches the sink divided back into units; exposes, framebuffers and
    // Present() are in device pixels.
    virtual int ScaleOf(WindowId window) const;
    // Copies `area` (device pixels) of the framebuffer to the window.
    virtual void Present(WindowId window, const Framebuffer& pixels, const Rect& area) = 0;

    // Blocks until input arrives or the sink's next deadline passes, and
    // delivers what came to the sink. Never busy-waits: with no deadline and
    // no input it sleeps.
    virtual void WaitForEvents() = 0;

    // A monotonic clock in milliseconds.
    virtual std::int64_t NowMs() = 0;
    // The millisecond part (0..999) of the time of day.
    virtual int TimeOfDayMSec() = 0;
    // Shorter timer intervals are raised to this.
    virtual int TimerResolutionMs() const { return kTimerResolutionMs; }

    // Draws text of the system's code page into `box`, clipped to `clip`,
    // at the top of the box and aligned within its width. All in device
    // pixels: the font's height too.
    virtual void DrawText(Framebuffer& target, const Rect& clip, const Rect& box, std::string_view text,
                          const Font& font, Alignment alignment) = 0;

    // Shows the error report as the system's own modal message box, if the
    // backend has one, and returns true once it is dismissed. While it is
    // open the backend keeps calling the sink (deadlines, exposes). Without
    // one it returns false at once, and the core shows its own ErrorReport.
    virtual bool ShowSystemReport(WindowId owner, const std::string& caption, const std::string& text);

    // Gives an open window's description to the system's assistive
    // technologies once the window shows, or takes it back (null) before the
    // window closes. The description outlives every call in between. The
    // default has no assistive technologies to tell.
    virtual void SetAccessible(WindowId window, AccessibleWindow* description);
    // A described window changed in a pass of the loop: its tree as the
    // backend was told of it before, and as it is now (the description's
    // Tree() by then). Once per pass at most.
    virtual void AccessibleChanged(WindowId window, const AccessibleTree& before, const AccessibleTree& after);

    // Ends the process at once.
    [[noreturn]] virtual void ExitProcess(int code) = 0;

protected:
    EventSink* Sink() const { return sink_; }
    // The time at which the sink wants OnDeadline, if any.
    std::optional<std::int64_t> NextDeadline() const;
    // Calls the sink's OnDeadline when that time has come by NowMs(); true
    // when it did.
    bool DeliverDeadlineIfDue();

private:
    EventSink* sink_ = nullptr;
};

// The backend that CMake chose for this build.
std::unique_ptr<Backend> CreateNativeBackend();

}  // namespace forms

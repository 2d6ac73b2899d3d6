#pragma once

// The display system of Linux and other X11 desktops, on plain Xlib: one
// unmapped-then-mapped top-level window per form, pixels sent with
// XPutImage, and a loop that sleeps in poll() on the X connection until
// input comes or the next timer is due.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/forms/Backend.h"
#include "platform/forms/x11/FreeTypeText.h"

// Last, because Xlib defines macros with common names.
#include <X11/Xlib.h>

namespace forms::x11 {

class AtSpiBus;

class X11Backend : public Backend {
public:
    // Opens the display named by $DISPLAY; ends the process with a message
    // on stderr when there is none.
    X11Backend();
    ~X11Backend() override;
    X11Backend(const X11Backend&) = delete;
    X11Backend& operator=(const X11Backend&) = delete;

    WindowId OpenWindow(const WindowSpec& window_spec) override;
    void ShowWindow(WindowId window) override;
    void CloseWindow(WindowId window) override;
    int ScaleOf(WindowId) const override { return scale_; }
    void Present(WindowId window, const Framebuffer& pixels, const Rect& area) override;
    void WaitForEvents() override;
    std::int64_t NowMs() override;
    int TimeOfDayMSec() override;
    void DrawText(Framebuffer& target, const Rect& clip, const Rect& box, std::string_view text, const Font& font,
                  Alignment alignment) override;
    void SetAccessible(WindowId window, AccessibleWindow* description) override;
    void AccessibleChanged(WindowId window, const AccessibleTree& before, const AccessibleTree& after) override;
    [[noreturn]] void ExitProcess(int code) override;

private:
    enum AtomIndex {
        kWmProtocols,
        kWmDeleteWindow,
        kNetWmPing,
        kNetWmSyncRequest,
        kNetWmSyncRequestCounter,
        kNetWmName,
        kNetWmIconName,
        kNetWmIcon,
        kNetWmPid,
        kNetWmWindowType,
        kNetWmWindowTypeNormal,
        kNetWmWindowTypeDialog,
        kNetWmWindowTypeNotification,
        kNetWmState,
        kNetWmStateModal,
        kNetWmStateAbove,
        kMotifWmHints,
        kUtf8String,
        kAtSpiBus,
        kAtomCount
    };

    struct WindowState {
        ::Window xid = 0;
        int width = 0;
        int height = 0;
        Rect pending_expose;  // merged until the last Expose of a series
        bool mapped = false;
        ::XID sync_counter = None;   // the window manager's frame counter, when the server has one
        std::uint32_t sync_low = 0;  // the number it waits for, in two halves as it comes
        std::uint32_t sync_high = 0;
        bool sync_pending = false;  // the window manager waits for the counter to reach the number
        // Where the client area lies on the screen, once asked; forgotten
        // when the window is configured, reparented or mapped.
        bool placed = false;
        int root_x = 0;
        int root_y = 0;
    };

    // Windows: where they go and what the window manager is told of them
    // (WindowManagerHints.cpp).
    // Where a window of this size goes: centred on its owner, or on the screen.
    void PlaceWindow(const WindowSpec& window_spec, int& x, int& y);
    void SetProperties(::Window xid, const WindowSpec& window_spec, int x, int y, bool frame_sync);
    void SetIcccmHints(::Window xid, const WindowSpec& window_spec, int x, int y);
    void SetTitle(::Window xid, const std::string& title);
    void SetProtocols(::Window xid, bool frame_sync);
    void SetWindowType(::Window xid, WindowId owner);
    void SetDecorations(::Window xid, bool borderless);
    void SetIcon(::Window xid, const Bitmap* icon);
    WindowId IdOf(::Window xid) const;
    ::Window XidOf(WindowId window) const;

    // Frames that the window manager waits for (FrameSync.cpp).
    ::XID CreateSyncCounter(::Window xid);
    void DestroySyncCounter(::XID counter);
    bool OnSyncRequest(const XClientMessageEvent& message);
    void AnswerSyncRequest(WindowState& state);

    // Pixels (PixelConversion.cpp).
    void PutPixels(::Window xid, const Framebuffer& pixels, const Rect& area);

    // Events: each kind turned into the sink's terms; true when the event
    // reached the sink.
    bool DeliverPending();
    bool DeliverEvent(XEvent& event);
    bool OnButton(const XButtonEvent& event, PointerKind kind);
    bool OnMotion(XEvent& event);
    bool OnExposeEvent(const XExposeEvent& event);
    bool OnClientMessage(XEvent& event);
    bool OnKeyPress(XKeyEvent& event);

    Display* display_ = nullptr;
    int screen_ = 0;
    Visual* visual_ = nullptr;
    int depth_ = 0;
    bool direct_pixels_ = false;  // the visual takes 0x00RRGGBB words as they are
    int scale_ = 1;               // of every window: the desktop sets it for the screen
    GC gc_ = nullptr;
    Atom atoms_[kAtomCount] = {};
    WindowId next_id_ = 1;
    std::map<WindowId, WindowState> windows_;
    std::vector<char> convert_buffer_;  // for visuals of another layout
    FreeTypeText text_;
    std::unique_ptr<AtSpiBus> atspi_;  // once a window is described
};

}  // namespace forms::x11

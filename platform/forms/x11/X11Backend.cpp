#include "platform/forms/x11/X11Backend.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/forms/BuiltinFont.h"
#include "platform/forms/x11/PixelConversion.h"
#include "platform/forms/x11/ScreenScale.h"
#include "platform/forms/x11/atspi/AtSpiBus.h"

namespace forms {

std::unique_ptr<Backend> CreateNativeBackend() { return std::make_unique<x11::X11Backend>(); }

}  // namespace forms

namespace forms::x11 {

namespace {

constexpr int kExitNoDisplay = 1;
constexpr int kExitDisplayLost = 1;
constexpr int kMillisecondsPerSecond = 1000;
constexpr long kNanosecondsPerMillisecond = 1000000;
constexpr int kErrorTextLength = 256;

// In the order of X11Backend::AtomIndex.
constexpr const char* kAtomNames[] = {
    "WM_PROTOCOLS",
    "WM_DELETE_WINDOW",
    "_NET_WM_PING",
    "_NET_WM_SYNC_REQUEST",
    "_NET_WM_SYNC_REQUEST_COUNTER",
    "_NET_WM_NAME",
    "_NET_WM_ICON_NAME",
    "_NET_WM_ICON",
    "_NET_WM_PID",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_WINDOW_TYPE_NOTIFICATION",
    "_NET_WM_STATE",
    "_NET_WM_STATE_MODAL",
    "_NET_WM_STATE_ABOVE",
    "_MOTIF_WM_HINTS",
    "UTF8_STRING",
    "AT_SPI_BUS",
};

int OnIoError(Display*) {
    // Xlib cannot go on once the connection is gone; end the way a lost
    // session ends any desktop program, but with a word on why.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: lost the connection to the X server\n", program_invocation_short_name);
    std::fflush(stderr);
    _exit(kExitDisplayLost);
}

int OnProtocolError(Display* display, XErrorEvent* error) {
    // A failed request (say, to a window the server has already destroyed)
    // is a fault worth a line on stderr, not a reason to end the program.
    char text[kErrorTextLength] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "%s: X error: %s (request %d.%d)\n", program_invocation_short_name, text, error->request_code,
                 error->minor_code);
    return 0;
}

std::int64_t ClockMs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<std::int64_t>(now.tv_sec) * kMillisecondsPerSecond + now.tv_nsec / kNanosecondsPerMillisecond;
}

}  // namespace

// --- The connection ---------------------------------------------------------

X11Backend::X11Backend() {
    XSetIOErrorHandler(OnIoError);
    XSetErrorHandler(OnProtocolError);
    display_ = XOpenDisplay(nullptr);
    if (!display_) {
        const char* name = std::getenv("DISPLAY");
        std::fprintf(stderr, "%s: cannot open the X display \"%s\"\n", program_invocation_short_name, name ? name : "");
        std::exit(kExitNoDisplay);
    }
    screen_ = DefaultScreen(display_);
    visual_ = DefaultVisual(display_, screen_);
    depth_ = DefaultDepth(display_, screen_);
    gc_ = DefaultGC(display_, screen_);
    direct_pixels_ = visual_->c_class == TrueColor && (depth_ == 24 || depth_ == 32) && visual_->red_mask == kRedMask &&
                     visual_->green_mask == kGreenMask && visual_->blue_mask == kBlueMask &&
                     BitsPerPixelOfDepth(display_, depth_) == kDirectBitsPerPixel;
    // Xlib fetched the resources with the connection, so this costs no round trip.
    scale_ = ScreenScale(XResourceManagerString(display_), std::getenv("GDK_SCALE"));
    static_assert(std::size(kAtomNames) == kAtomCount);
    XInternAtoms(display_, const_cast<char**>(kAtomNames), kAtomCount, False, atoms_);
}

X11Backend::~X11Backend() {
    for (const auto& [id, state] : windows_) {
        XDestroyWindow(display_, state.xid);
    }
    XCloseDisplay(display_);
}

// --- Windows ----------------------------------------------------------------
// One top-level window per form, made unmapped with every property that the
// window manager reads at map time, so that it maps once, in its place.

WindowId X11Backend::IdOf(::Window xid) const {
    for (const auto& [id, state] : windows_) {
        if (state.xid == xid) {
            return id;
        }
    }
    return kNoWindow;
}

::Window X11Backend::XidOf(WindowId window) const {
    const auto found = windows_.find(window);
    return found == windows_.end() ? 0 : found->second.xid;
}

WindowId X11Backend::OpenWindow(const WindowSpec& units_spec) {
    // From here on the window is in device pixels.
    WindowSpec window_spec = units_spec;
    window_spec.width *= scale_;
    window_spec.height *= scale_;
    const int width = std::max(1, window_spec.width);
    const int height = std::max(1, window_spec.height);
    int x = 0, y = 0;
    PlaceWindow(window_spec, x, y);

    // No background: the server neither clears nor flashes the window
    // before the first picture arrives.
    XSetWindowAttributes attributes{};
    attributes.background_pixmap = None;
    attributes.border_pixel = BlackPixel(display_, screen_);
    attributes.bit_gravity = NorthWestGravity;
    attributes.event_mask =
        ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask | StructureNotifyMask;
    const ::Window xid = XCreateWindow(display_, RootWindow(display_, screen_), x, y, static_cast<unsigned>(width),
                                       static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                       CWBackPixmap | CWBorderPixel | CWBitGravity | CWEventMask, &attributes);
    const ::XID sync_counter = CreateSyncCounter(xid);
    SetProperties(xid, window_spec, x, y, sync_counter != None);

    const WindowId id = next_id_++;
    windows_[id] = WindowState{xid, width, height, Rect{}};
    windows_[id].sync_counter = sync_counter;
    return id;
}

void X11Backend::ShowWindow(WindowId window) {
    const auto found = windows_.find(window);
    if (found == windows_.end()) {
        return;
    }
    found->second.mapped = true;
    XMapRaised(display_, found->second.xid);
    XFlush(display_);
}

void X11Backend::CloseWindow(WindowId window) {
    const auto found = windows_.find(window);
    if (found == windows_.end()) {
        return;
    }
    XDestroyWindow(display_, found->second.xid);
    DestroySyncCounter(found->second.sync_counter);
    windows_.erase(found);
    XFlush(display_);
}

// --- Pixels -------------------------------------------------------------------

void X11Backend::Present(WindowId window, const Framebuffer& pixels, const Rect& area) {
    const ::Window xid = XidOf(window);
    const Rect visible = area.Intersect(Rect{0, 0, pixels.width, pixels.height});
    if (!xid || visible.Empty()) {
        return;
    }
    PutPixels(xid, pixels, visible);
    // A window manager that waits for a frame gets its answer once the
    // whole window has been sent.
    WindowState& state = windows_[window];
    if (visible.x == 0 && visible.y == 0 && visible.width == state.width && visible.height == state.height) {
        AnswerSyncRequest(state);
    }
    XFlush(display_);
    if (atspi_) {
        atspi_->FrameShown();
    }
}

// --- Events -------------------------------------------------------------------

bool X11Backend::DeliverEvent(XEvent& event) {
    switch (event.type) {
        case ButtonPress:
            return OnButton(event.xbutton, PointerKind::Press);
        case ButtonRelease:
            return OnButton(event.xbutton, PointerKind::Release);
        case MotionNotify:
            return OnMotion(event);
        case Expose:
            return OnExposeEvent(event.xexpose);
        case ClientMessage:
            return OnClientMessage(event);
        case KeyPress:
            return OnKeyPress(event.xkey);
        case MappingNotify:
            XRefreshKeyboardMapping(&event.xmapping);
            return false;
        case ConfigureNotify:
        case ReparentNotify:
        case GravityNotify:
        case MapNotify: {
            const auto found = windows_.find(IdOf(event.xany.window));
            if (found != windows_.end()) {
                found->second.placed = false;
            }
            return false;
        }
        default:
            return false;
    }
}

bool X11Backend::OnButton(const XButtonEvent& event, PointerKind kind) {
    // Buttons 4 to 7 are wheel steps, which are no presses.
    MouseButton button = MouseButton::mbLeft;
    switch (event.button) {
        case Button1:
            button = MouseButton::mbLeft;
            break;
        case Button2:
            button = MouseButton::mbMiddle;
            break;
        case Button3:
            button = MouseButton::mbRight;
            break;
        default:
            return false;
    }
    const WindowId id = IdOf(event.window);
    if (id == kNoWindow) {
        return false;
    }
    Sink()->OnPointer(PointerInput{id, kind, button, PixelToUnit(event.x, scale_), PixelToUnit(event.y, scale_)});
    return true;
}

bool X11Backend::OnMotion(XEvent& event) {
    // Only the latest of a run of moves matters.
    XEvent next;
    while (XEventsQueued(display_, QueuedAlready) > 0) {
        XPeekEvent(display_, &next);
        if (next.type != MotionNotify || next.xmotion.window != event.xmotion.window) {
            break;
        }
        XNextEvent(display_, &event);
    }
    const WindowId id = IdOf(event.xmotion.window);
    if (id == kNoWindow) {
        return false;
    }
    Sink()->OnPointer(PointerInput{id, PointerKind::Move, MouseButton::mbLeft, PixelToUnit(event.xmotion.x, scale_),
                                   PixelToUnit(event.xmotion.y, scale_)});
    return true;
}

bool X11Backend::OnExposeEvent(const XExposeEvent& event) {
    const WindowId id = IdOf(event.window);
    if (id == kNoWindow) {
        return false;
    }
    // A series of exposes is painted once, after its last one.
    Rect& pending = windows_[id].pending_expose;
    pending = pending.Union(Rect{event.x, event.y, event.width, event.height});
    if (event.count > 0) {
        return false;
    }
    const Rect area = pending;
    pending = Rect{};
    Sink()->OnExpose(id, area);
    return true;
}

bool X11Backend::OnClientMessage(XEvent& event) {
    if (event.xclient.message_type != atoms_[kWmProtocols] || event.xclient.format != 32) {
        return false;
    }
    const Atom protocol = static_cast<Atom>(event.xclient.data.l[0]);
    if (protocol == atoms_[kNetWmSyncRequest]) {
        return OnSyncRequest(event.xclient);
    }
    if (protocol == atoms_[kNetWmPing]) {
        // The answer to a ping is the same message, sent back to the root.
        const ::Window root = RootWindow(display_, screen_);
        event.xclient.window = root;
        XSendEvent(display_, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &event);
        return false;
    }
    if (protocol != atoms_[kWmDeleteWindow]) {
        return false;
    }
    const WindowId id = IdOf(event.xclient.window);
    if (id == kNoWindow) {
        return false;
    }
    Sink()->OnCloseRequest(id);
    return true;
}

bool X11Backend::OnKeyPress(XKeyEvent& event) {
    const WindowId id = IdOf(event.window);
    if (id == kNoWindow) {
        return false;
    }
    Key key = Key::Other;
    switch (XLookupKeysym(&event, 0)) {
        case XK_Return:
        case XK_KP_Enter:
            key = Key::Enter;
            break;
        case XK_space:
            key = Key::Space;
            break;
        case XK_Escape:
            key = Key::Escape;
            break;
        default:
            break;
    }
    Sink()->OnKey(id, key);
    return true;
}

bool X11Backend::DeliverPending() {
    bool delivered = false;
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (Sink() && DeliverEvent(event)) {
            delivered = true;
        }
    }
    return delivered;
}

// --- Time and the loop ----------------------------------------------------------

void X11Backend::WaitForEvents() {
    if (DeliverPending()) {
        // A steady stream of input must not starve the timers.
        DeliverDeadlineIfDue();
        return;
    }
    const int fd = ConnectionNumber(display_);
    bool flush = true;
    for (;;) {
        if (DeliverDeadlineIfDue()) {
            return;
        }
        const std::optional<std::int64_t> deadline = NextDeadline();
        // No timer: sleep until input comes.
        int timeout = deadline ? static_cast<int>(std::clamp<std::int64_t>(*deadline - NowMs(), 0, INT_MAX)) : -1;
        // Flushing also reads what the server has sent by then; events read
        // so are in the queue, not on the socket, and must not wait behind
        // the poll.
        if (flush) {
            XFlush(display_);
        }
        if (XEventsQueued(display_, QueuedAlready) > 0 && DeliverPending()) {
            DeliverDeadlineIfDue();
            return;
        }
        pollfd connections[2] = {{fd, POLLIN, 0}, {-1, 0, 0}};
        if (atspi_) {
            atspi_->Poll(connections[1], timeout);
        }
        const int ready = poll(connections, 2, timeout);
        if (ready < 0 && errno != EINTR) {
            std::fprintf(stderr, "%s: waiting for the X server failed\n", program_invocation_short_name);
            ExitProcess(kExitDisplayLost);
        }
        if (atspi_ && atspi_->Process(connections[1].revents)) {
            return;
        }
        // Only the X connection's data, or events that answering the bus
        // read with a reply, can hold events. Readable data may hold only
        // replies or unknown events; then sleep again.
        const bool from_server = connections[0].revents != 0 || XEventsQueued(display_, QueuedAlready) > 0;
        if (from_server && DeliverPending()) {
            DeliverDeadlineIfDue();
            return;
        }
        // A turn that only served the bus left nothing to send: the bridge
        // asks the server only with round trips, which flush and read by
        // themselves. The next turn needs no flush, whose read would find
        // nothing.
        flush = from_server;
    }
}

std::int64_t X11Backend::NowMs() { return ClockMs(CLOCK_MONOTONIC); }

int X11Backend::TimeOfDayMSec() { return static_cast<int>(ClockMs(CLOCK_REALTIME) % kMillisecondsPerSecond); }

// --- Accessibility --------------------------------------------------------------

void X11Backend::SetAccessible(WindowId window, AccessibleWindow* description) {
    if (!atspi_) {
        atspi_ = std::make_unique<AtSpiBus>(display_, atoms_[kAtSpiBus], [this](WindowId id) {
            AccessiblePlacement placement{0, 0, scale_};
            const auto found = windows_.find(id);
            if (found == windows_.end()) {
                return placement;
            }
            // A screen reader asks for the extents of every object it meets;
            // one round trip to the server per place of the window is enough.
            WindowState& state = found->second;
            if (!state.placed) {
                ::Window child = 0;
                XTranslateCoordinates(display_, state.xid, RootWindow(display_, screen_), 0, 0, &state.root_x,
                                      &state.root_y, &child);
                state.placed = true;
            }
            placement.x = state.root_x;
            placement.y = state.root_y;
            return placement;
        });
    }
    atspi_->SetAccessible(window, description);
}

void X11Backend::AccessibleChanged(WindowId window, const AccessibleTree& before, const AccessibleTree& after) {
    if (atspi_) {
        atspi_->Changed(window, before, after);
    }
}

// --- Text and the end ------------------------------------------------------------

void X11Backend::DrawText(Framebuffer& target, const Rect& clip, const Rect& box, std::string_view text,
                          const Font& font, Alignment alignment) {
    // Without a usable font the window still opens, in the built-in letters
    // grown to the height asked for.
    if (!text_.Draw(target, clip, box, text, font, alignment)) {
        BuiltinFont::Draw(target, clip, box, text, font.Color, alignment,
                          std::max(1, font.Height / BuiltinFont::kLineHeight));
    }
}

void X11Backend::ExitProcess(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    XFlush(display_);
    if (atspi_) {
        atspi_->Flush();
    }
    _exit(code);
}

}  // namespace forms::x11

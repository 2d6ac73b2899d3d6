#include "platform/forms/x11/X11Backend.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/forms/BuiltinFont.h"
#include "platform/forms/x11/AtSpiBus.h"
#include "platform/forms/x11/Monitors.h"
#include "platform/forms/x11/ScreenScale.h"

namespace forms {

std::unique_ptr<Backend> CreateNativeBackend() { return std::make_unique<x11::X11Backend>(); }

}  // namespace forms

namespace forms::x11 {

namespace {

constexpr int kExitNoDisplay = 1;
constexpr int kExitDisplayLost = 1;
constexpr const char* kDefaultClassName = "Forms";
constexpr long kMotifHintsDecorations = 1L << 1;  // the decorations field is set
constexpr int kMotifHintsLength = 5;
constexpr unsigned long kOpaqueAlpha = 0xFF000000UL;
constexpr int kDirectBitsPerPixel = 32;
constexpr unsigned long kRedMask = 0xFF0000, kGreenMask = 0x00FF00, kBlueMask = 0x0000FF;
constexpr int kMillisecondsPerSecond = 1000;
constexpr long kNanosecondsPerMillisecond = 1000000;
constexpr int kErrorTextLength = 256;
constexpr int kGreyThreshold = 128 * 3;  // where a visual without colours has only black and white

// In the order of X11Backend::AtomIndex.
constexpr const char* kAtomNames[] = {
    "WM_PROTOCOLS",
    "WM_DELETE_WINDOW",
    "_NET_WM_PING",
    "_NET_WM_NAME",
    "_NET_WM_ICON_NAME",
    "_NET_WM_ICON",
    "_NET_WM_PID",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_STATE",
    "_NET_WM_STATE_MODAL",
    "_NET_WM_USER_TIME",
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

int BitsPerPixelOfDepth(Display* display, int depth) {
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    int bits = 0;
    for (int i = 0; i < count; ++i) {
        if (formats[i].depth == depth) bits = formats[i].bits_per_pixel;
    }
    if (formats) XFree(formats);
    return bits;
}

// A channel of 0..255 scaled into the bits of a visual's colour mask.
unsigned long ScaleToMask(unsigned value, unsigned long mask) {
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    const unsigned long scaled = bits >= 8 ? static_cast<unsigned long>(value) << (bits - 8) : value >> (8 - bits);
    return (scaled << shift) & mask;
}

std::string ToLower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return text;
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
    for (const auto& [id, state] : windows_) XDestroyWindow(display_, state.xid);
    XCloseDisplay(display_);
}

// --- Windows ----------------------------------------------------------------
// One top-level window per form, made unmapped with every property that the
// window manager reads at map time, so that it maps once, in its place.

WindowId X11Backend::IdOf(::Window xid) const {
    for (const auto& [id, state] : windows_) {
        if (state.xid == xid) return id;
    }
    return kNoWindow;
}

::Window X11Backend::XidOf(WindowId window) const {
    const auto found = windows_.find(window);
    return found == windows_.end() ? 0 : found->second.xid;
}

// Centred on the owner when it is on screen, else on the primary monitor;
// either way wholly on that monitor where it fits.
void X11Backend::PlaceWindow(const WindowSpec& window_spec, int& x, int& y) {
    const Rect monitor = PrimaryMonitor(display_, screen_);
    Rect area = monitor;
    const auto owner = windows_.find(window_spec.owner);
    const bool over_owner = owner != windows_.end() && owner->second.mapped;
    if (over_owner) {
        ::Window child = 0;
        XTranslateCoordinates(display_, owner->second.xid, RootWindow(display_, screen_), 0, 0, &area.x, &area.y,
                              &child);
        area.width = owner->second.width;
        area.height = owner->second.height;
    }
    x = area.x + (area.width - window_spec.width) / 2;
    y = area.y + (area.height - window_spec.height) / 2;
    const Rect bounds =
        over_owner ? Rect{0, 0, DisplayWidth(display_, screen_), DisplayHeight(display_, screen_)} : monitor;
    x = std::max(bounds.x, std::min(x, bounds.Right() - window_spec.width));
    y = std::max(bounds.y, std::min(y, bounds.Bottom() - window_spec.height));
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
    SetProperties(xid, window_spec, x, y);

    const WindowId id = next_id_++;
    windows_[id] = WindowState{xid, width, height, Rect{}};
    return id;
}

void X11Backend::SetProperties(::Window xid, const WindowSpec& window_spec, int x, int y) {
    SetIcccmHints(xid, window_spec, x, y);
    SetFocusHints(xid, window_spec);
    SetTitle(xid, window_spec.title);
    SetProtocols(xid);
    SetWindowType(xid, window_spec.owner);
    SetDecorations(xid, window_spec.borderless);
    SetIcon(xid, window_spec.icon);
}

// Position, fixed size, initial state and class: what every window manager
// reads.
void X11Backend::SetIcccmHints(::Window xid, const WindowSpec& window_spec, int x, int y) {
    const int width = std::max(1, window_spec.width);
    const int height = std::max(1, window_spec.height);
    XSizeHints* size_hints = XAllocSizeHints();
    size_hints->flags = USPosition | PPosition | USSize | PSize | PMinSize | PMaxSize;
    size_hints->x = x;
    size_hints->y = y;
    size_hints->width = size_hints->min_width = size_hints->max_width = width;
    size_hints->height = size_hints->min_height = size_hints->max_height = height;

    // Only a report takes the keyboard, so that Enter and Escape close it.
    // The main window uses no keys and leaves them where the user types.
    XWMHints* wm_hints = XAllocWMHints();
    wm_hints->flags = InputHint | StateHint;
    wm_hints->input = window_spec.owner != kNoWindow ? True : False;
    wm_hints->initial_state = NormalState;

    const std::string class_name = window_spec.title.empty() ? kDefaultClassName : window_spec.title;
    std::string instance_name = ToLower(class_name);
    XClassHint* class_hint = XAllocClassHint();
    class_hint->res_name = instance_name.data();
    class_hint->res_class = const_cast<char*>(class_name.c_str());

    XSetWMProperties(display_, xid, nullptr, nullptr, nullptr, 0, size_hints, wm_hints, class_hint);
    XFree(size_hints);
    XFree(wm_hints);
    XFree(class_hint);
}

void X11Backend::SetTitle(::Window xid, const std::string& title) {
    // WM_NAME in the encoding its type names, for window managers that do
    // not read _NET_WM_NAME. A plain ASCII title is already Latin-1; only
    // other titles need Xlib's locale conversion, which costs a noticeable
    // part of start-up.
    XTextProperty name{};
    const bool ascii =
        std::all_of(title.begin(), title.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    char* utf8 = const_cast<char*>(title.c_str());
    if (ascii || Xutf8TextListToTextProperty(display_, &utf8, 1, XStdICCTextStyle, &name) < 0) {
        std::string latin = title;
        for (char& c : latin) {
            if (static_cast<unsigned char>(c) >= 0x80) c = '?';
        }
        char* plain = latin.data();
        XStringListToTextProperty(&plain, 1, &name);
    }
    XSetWMName(display_, xid, &name);
    XSetWMIconName(display_, xid, &name);
    if (name.value) XFree(name.value);

    const auto* utf8_title = reinterpret_cast<const unsigned char*>(title.data());
    const int title_length = static_cast<int>(title.size());
    XChangeProperty(display_, xid, atoms_[kNetWmName], atoms_[kUtf8String], 8, PropModeReplace, utf8_title,
                    title_length);
    XChangeProperty(display_, xid, atoms_[kNetWmIconName], atoms_[kUtf8String], 8, PropModeReplace, utf8_title,
                    title_length);
}

// A main window that takes no keys does not want the focus when it maps
// either: a user time of 0 tells the window manager so, where the input
// hint alone may not.
void X11Backend::SetFocusHints(::Window xid, const WindowSpec& window_spec) {
    if (window_spec.owner != kNoWindow) return;
    const long never = 0;
    XChangeProperty(display_, xid, atoms_[kNetWmUserTime], XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&never), 1);
}

// The close request, the window manager's "are you alive" ping, and the
// process that the ping belongs to.
void X11Backend::SetProtocols(::Window xid) {
    Atom protocols[] = {atoms_[kWmDeleteWindow], atoms_[kNetWmPing]};
    XSetWMProtocols(display_, xid, protocols, static_cast<int>(std::size(protocols)));

    // Format 32 properties are passed as arrays of long, whatever its size.
    const long pid = getpid();
    XChangeProperty(display_, xid, atoms_[kNetWmPid], XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
}

// A dialog is a modal child of its owner; any other window is a normal one.
// An owner that is not on screen yet (a report before the main window
// shows) is no parent the window manager could place it over.
void X11Backend::SetWindowType(::Window xid, WindowId owner_id) {
    const auto owner = windows_.find(owner_id);
    const bool dialog = owner_id != kNoWindow;
    const Atom type = atoms_[dialog ? kNetWmWindowTypeDialog : kNetWmWindowTypeNormal];
    XChangeProperty(display_, xid, atoms_[kNetWmWindowType], XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&type), 1);
    if (!dialog) return;
    if (owner != windows_.end() && owner->second.mapped) XSetTransientForHint(display_, xid, owner->second.xid);
    const Atom modal = atoms_[kNetWmStateModal];
    XChangeProperty(display_, xid, atoms_[kNetWmState], XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&modal), 1);
}

void X11Backend::SetDecorations(::Window xid, bool borderless) {
    if (!borderless) return;
    // flags, functions, decorations, input mode, status
    const long motif_hints[kMotifHintsLength] = {kMotifHintsDecorations, 0, 0, 0, 0};
    XChangeProperty(display_, xid, atoms_[kMotifWmHints], atoms_[kMotifWmHints], 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(motif_hints), kMotifHintsLength);
}

void X11Backend::SetIcon(::Window xid, const Bitmap* icon) {
    if (icon == nullptr || icon->Empty()) return;
    std::vector<unsigned long> data;
    // The icon as drawn for the screen's factor goes beside the plain one;
    // the window manager takes the size it shows.
    const Bitmap scaled = scale_ > 1 ? icon->AtScale(scale_) : Bitmap();
    for (const Bitmap* size : {icon, &scaled}) {
        if (size->Empty()) continue;
        data.push_back(static_cast<unsigned long>(size->Width()));
        data.push_back(static_cast<unsigned long>(size->Height()));
        for (const Color pixel : size->Pixels()) data.push_back(kOpaqueAlpha | pixel);
    }
    XChangeProperty(display_, xid, atoms_[kNetWmIcon], XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
}

void X11Backend::ShowWindow(WindowId window) {
    const auto found = windows_.find(window);
    if (found == windows_.end()) return;
    found->second.mapped = true;
    XMapRaised(display_, found->second.xid);
    XFlush(display_);
}

void X11Backend::CloseWindow(WindowId window) {
    const auto found = windows_.find(window);
    if (found == windows_.end()) return;
    XDestroyWindow(display_, found->second.xid);
    windows_.erase(found);
    XFlush(display_);
}

// --- Pixels -------------------------------------------------------------------

void X11Backend::Present(WindowId window, const Framebuffer& pixels, const Rect& area) {
    const ::Window xid = XidOf(window);
    const Rect visible = area.Intersect(Rect{0, 0, pixels.width, pixels.height});
    if (!xid || visible.Empty()) return;
    PutPixels(xid, pixels, visible);
    XFlush(display_);
    if (atspi_) atspi_->FrameShown();
}

void X11Backend::PutPixels(::Window xid, const Framebuffer& pixels, const Rect& area) {
    if (direct_pixels_) {
        // The framebuffer already has the server's pixel layout; Xlib copies
        // the rectangle straight out of it.
        XImage image{};
        image.width = pixels.width;
        image.height = pixels.height;
        image.format = ZPixmap;
        image.data = reinterpret_cast<char*>(const_cast<Color*>(pixels.pixels.data()));
        image.byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
        image.bitmap_unit = kDirectBitsPerPixel;
        image.bitmap_bit_order = image.byte_order;
        image.bitmap_pad = kDirectBitsPerPixel;
        image.depth = depth_;
        image.bytes_per_line = pixels.width * static_cast<int>(sizeof(Color));
        image.bits_per_pixel = kDirectBitsPerPixel;
        image.red_mask = kRedMask;
        image.green_mask = kGreenMask;
        image.blue_mask = kBlueMask;
        XInitImage(&image);
        XPutImage(display_, xid, gc_, &image, area.x, area.y, area.x, area.y, static_cast<unsigned>(area.width),
                  static_cast<unsigned>(area.height));
        return;
    }

    XImage* image = XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr,
                                 static_cast<unsigned>(area.width), static_cast<unsigned>(area.height), 32, 0);
    if (!image) return;
    convert_buffer_.assign(static_cast<std::size_t>(image->bytes_per_line) * area.height, 0);
    image->data = convert_buffer_.data();
    const bool colour = visual_->c_class == TrueColor || visual_->c_class == DirectColor;
    const unsigned long black = BlackPixel(display_, screen_), white = WhitePixel(display_, screen_);
    for (int y = 0; y < area.height; ++y) {
        for (int x = 0; x < area.width; ++x) {
            const Color c = pixels.At(area.x + x, area.y + y);
            const unsigned r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
            const unsigned long value = colour
                                            ? ScaleToMask(r, visual_->red_mask) | ScaleToMask(g, visual_->green_mask) |
                                                  ScaleToMask(b, visual_->blue_mask)
                                            : (static_cast<int>(r + g + b) >= kGreyThreshold ? white : black);
            XPutPixel(image, x, y, value);
        }
    }
    XPutImage(display_, xid, gc_, image, 0, 0, area.x, area.y, static_cast<unsigned>(area.width),
              static_cast<unsigned>(area.height));
    image->data = nullptr;  // the buffer is ours
    XDestroyImage(image);
}

// --- Events -------------------------------------------------------------------

bool X11Backend::Dispatch(XEvent& event) {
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
    if (id == kNoWindow) return false;
    Sink()->OnPointer(PointerInput{id, kind, button, PixelToUnit(event.x, scale_), PixelToUnit(event.y, scale_)});
    return true;
}

bool X11Backend::OnMotion(XEvent& event) {
    // Only the latest of a run of moves matters.
    XEvent next;
    while (XEventsQueued(display_, QueuedAlready) > 0) {
        XPeekEvent(display_, &next);
        if (next.type != MotionNotify || next.xmotion.window != event.xmotion.window) break;
        XNextEvent(display_, &event);
    }
    const WindowId id = IdOf(event.xmotion.window);
    if (id == kNoWindow) return false;
    Sink()->OnPointer(PointerInput{id, PointerKind::Move, MouseButton::mbLeft, PixelToUnit(event.xmotion.x, scale_),
                                   PixelToUnit(event.xmotion.y, scale_)});
    return true;
}

bool X11Backend::OnExposeEvent(const XExposeEvent& event) {
    const WindowId id = IdOf(event.window);
    if (id == kNoWindow) return false;
    // A series of exposes is painted once, after its last one.
    Rect& pending = windows_[id].pending_expose;
    pending = pending.Union(Rect{event.x, event.y, event.width, event.height});
    if (event.count > 0) return false;
    const Rect area = pending;
    pending = Rect{};
    Sink()->OnExpose(id, area);
    return true;
}

bool X11Backend::OnClientMessage(XEvent& event) {
    if (event.xclient.message_type != atoms_[kWmProtocols] || event.xclient.format != 32) return false;
    const Atom protocol = static_cast<Atom>(event.xclient.data.l[0]);
    if (protocol == atoms_[kNetWmPing]) {
        // The answer to a ping is the same message, sent back to the root.
        const ::Window root = RootWindow(display_, screen_);
        event.xclient.window = root;
        XSendEvent(display_, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &event);
        return false;
    }
    if (protocol != atoms_[kWmDeleteWindow]) return false;
    const WindowId id = IdOf(event.xclient.window);
    if (id == kNoWindow) return false;
    Sink()->OnCloseRequest(id);
    return true;
}

bool X11Backend::OnKeyPress(XKeyEvent& event) {
    const WindowId id = IdOf(event.window);
    if (id == kNoWindow) return false;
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

bool X11Backend::DispatchPending() {
    bool delivered = false;
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (Sink() && Dispatch(event)) delivered = true;
    }
    return delivered;
}

// --- Time and the loop ----------------------------------------------------------

void X11Backend::WaitForEvents() {
    if (DispatchPending()) {
        // A steady stream of input must not starve the timers.
        DeliverDeadlineIfDue();
        return;
    }
    const int fd = ConnectionNumber(display_);
    for (;;) {
        if (DeliverDeadlineIfDue()) return;
        const std::optional<std::int64_t> deadline = NextDeadline();
        // No timer: sleep until input comes.
        int timeout = deadline ? static_cast<int>(std::clamp<std::int64_t>(*deadline - NowMs(), 0, INT_MAX)) : -1;
        XFlush(display_);
        pollfd connections[2] = {{fd, POLLIN, 0}, {-1, 0, 0}};
        if (atspi_) atspi_->Poll(connections[1], timeout);
        const int ready = poll(connections, 2, timeout);
        if (ready < 0 && errno != EINTR) {
            std::fprintf(stderr, "%s: waiting for the X server failed\n", program_invocation_short_name);
            ExitProcess(kExitDisplayLost);
        }
        if (atspi_ && atspi_->Process()) return;
        // Readable data may hold only replies or unknown events; then sleep again.
        if (ready > 0 && DispatchPending()) {
            DeliverDeadlineIfDue();
            return;
        }
    }
}

std::int64_t X11Backend::NowMs() { return ClockMs(CLOCK_MONOTONIC); }

int X11Backend::TimeOfDayMSec() { return static_cast<int>(ClockMs(CLOCK_REALTIME) % kMillisecondsPerSecond); }

// --- Accessibility --------------------------------------------------------------

void X11Backend::SetAccessible(WindowId window, AccessibleWindow* description) {
    if (!atspi_) {
        atspi_ = std::make_unique<AtSpiBus>(display_, atoms_[kAtSpiBus], [this](WindowId id) {
            AtSpiTree::Placement placement{0, 0, scale_};
            ::Window child = 0;
            if (const ::Window xid = XidOf(id)) {
                XTranslateCoordinates(display_, xid, RootWindow(display_, screen_), 0, 0, &placement.x, &placement.y,
                                      &child);
            }
            return placement;
        });
    }
    atspi_->SetAccessible(window, description);
}

void X11Backend::AccessibleChanged(WindowId window, int id, AccessibleChange change) {
    if (atspi_) atspi_->Changed(window, id, change);
}

// --- Text and the end ------------------------------------------------------------

void X11Backend::DrawText(Framebuffer& target, const Rect& clip, const Rect& box, std::string_view text,
                          const Font& font, Alignment alignment) {
    // Without a usable font the window still opens, in the built-in letters
    // grown to the height asked for.
    if (!text_.Draw(target, clip, box, text, font, alignment))
        BuiltinFont::Draw(target, clip, box, text, font.Color, alignment,
                          std::max(1, font.Height / BuiltinFont::kLineHeight));
}

void X11Backend::ExitProcess(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    XFlush(display_);
    if (atspi_) atspi_->Flush();
    _exit(code);
}

}  // namespace forms::x11

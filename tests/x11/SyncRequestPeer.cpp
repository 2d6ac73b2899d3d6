// Plays the part of a compositing window manager towards one window: asks
// for a frame through _NET_WM_SYNC_REQUEST, as kwin and mutter do before
// they show a window, and waits for the window's counter to reach the
// number sent. Each number is given with both halves in use, and a second
// request follows the first, so a lost half or a request left pending shows.
//   x11_sync_peer WINDOW
// Exits 0 when every request was answered, 1 (with a line why) when not.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/sync.h>
#include <poll.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr auto kAnswerLimit = std::chrono::seconds(10);
constexpr int kPollMs = 10;
constexpr std::uint32_t kLowBase = 0xFFFFFFF0U;  // near the top: the high half must count
constexpr std::uint32_t kHigh = 2;

int Fail(const char* why) {
    std::fprintf(stderr, "x11_sync_peer: %s\n", why);
    return 1;
}

bool Reached(Display* display, XSyncCounter counter, std::uint32_t low, std::uint32_t high) {
    XSyncValue value;
    if (!XSyncQueryCounter(display, counter, &value)) {
        return false;
    }
    return static_cast<std::uint32_t>(XSyncValueLow32(value)) == low &&
           static_cast<std::uint32_t>(XSyncValueHigh32(value)) == high;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        return Fail("usage: x11_sync_peer WINDOW");
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return Fail("no display");
    }
    const Window window = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XSyncQueryExtension(display, &event_base, &error_base) || !XSyncInitialize(display, &major, &minor)) {
        return Fail("the server has no SYNC extension");
    }
    const Atom counter_atom = XInternAtom(display, "_NET_WM_SYNC_REQUEST_COUNTER", False);
    const Atom request_atom = XInternAtom(display, "_NET_WM_SYNC_REQUEST", False);
    const Atom protocols_atom = XInternAtom(display, "WM_PROTOCOLS", False);

    Atom* protocols = nullptr;
    int protocol_count = 0;
    bool offered = false;
    if (XGetWMProtocols(display, window, &protocols, &protocol_count)) {
        for (int i = 0; i < protocol_count; ++i) {
            offered = offered || protocols[i] == request_atom;
        }
        XFree(protocols);
    }
    if (!offered) {
        return Fail("WM_PROTOCOLS does not offer _NET_WM_SYNC_REQUEST");
    }

    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, counter_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) != Success ||
        count != 1 || format != 32) {
        if (data) {
            XFree(data);
        }
        return Fail("the window has no _NET_WM_SYNC_REQUEST_COUNTER");
    }
    const auto counter = static_cast<XSyncCounter>(*reinterpret_cast<unsigned long*>(data));
    XFree(data);

    for (std::uint32_t round = 1; round <= 2; ++round) {
        const std::uint32_t low = kLowBase + round;
        XEvent request{};
        request.xclient.type = ClientMessage;
        request.xclient.window = window;
        request.xclient.message_type = protocols_atom;
        request.xclient.format = 32;
        request.xclient.data.l[0] = static_cast<long>(request_atom);
        request.xclient.data.l[1] = CurrentTime;
        request.xclient.data.l[2] = static_cast<long>(low);
        request.xclient.data.l[3] = static_cast<long>(kHigh);
        XSendEvent(display, window, False, NoEventMask, &request);
        XFlush(display);
        const auto deadline = std::chrono::steady_clock::now() + kAnswerLimit;
        while (!Reached(display, counter, low, kHigh)) {
            if (std::chrono::steady_clock::now() > deadline) {
                std::fprintf(stderr, "x11_sync_peer: request %u was not answered\n", round);
                return 1;
            }
            poll(nullptr, 0, kPollMs);
        }
    }
    XCloseDisplay(display);
    return 0;
}

/*
 * Finds the rectangle for placing new windows by asking RandR, then Xinerama, then the screen's
 * own size. Each helper returns an empty optional when its extension is absent or gives no usable
 * monitor, which sends PrimaryMonitor on to the next source. The lists the libraries allocate are
 * freed in the helper that asked for them.
 */
#include "platform/forms/x11/Monitors.h"

#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <optional>

namespace forms::x11 {

namespace {

// RandR 1.5 first named monitors, which also covers monitors that are parts
// of one output (xrandr --setmonitor).
constexpr int kRandrMonitorsMajor = 1;
constexpr int kRandrMonitorsMinor = 5;

std::optional<Rect> RandrPrimary(Display* display, int screen) {
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XRRQueryExtension(display, &event_base, &error_base) || !XRRQueryVersion(display, &major, &minor)) {
        return std::nullopt;
    }
    // The minor number counts only within major version 1: 1.4 is refused, 2.0 accepted.
    if (major < kRandrMonitorsMajor || (major == kRandrMonitorsMajor && minor < kRandrMonitorsMinor)) {
        return std::nullopt;
    }
    int count = 0;
    // True asks for active monitors only.
    XRRMonitorInfo* monitors = XRRGetMonitors(display, RootWindow(display, screen), True, &count);
    if (monitors == nullptr) {
        return std::nullopt;
    }
    std::optional<Rect> chosen;
    for (int i = 0; i < count; ++i) {
        const XRRMonitorInfo& monitor = monitors[i];
        if (monitor.width <= 0 || monitor.height <= 0) {
            continue;
        }
        const Rect area{monitor.x, monitor.y, monitor.width, monitor.height};
        // The first monitor with a real size stands in until a primary one turns up, so the loop
        // goes on after choosing it.
        if (!chosen || monitor.primary) {
            chosen = area;
        }
        if (monitor.primary) {
            break;
        }
    }
    XRRFreeMonitors(monitors);
    return chosen;
}

std::optional<Rect> XineramaFirst(Display* display) {
    int event_base = 0, error_base = 0;
    if (!XineramaQueryExtension(display, &event_base, &error_base) || !XineramaIsActive(display)) {
        return std::nullopt;
    }
    int count = 0;
    XineramaScreenInfo* heads = XineramaQueryScreens(display, &count);
    if (heads == nullptr) {
        return std::nullopt;
    }
    std::optional<Rect> first;
    // An empty list or a head without size leaves the result empty, but the list must still be
    // freed below.
    if (count > 0 && heads[0].width > 0 && heads[0].height > 0) {
        first = Rect{heads[0].x_org, heads[0].y_org, heads[0].width, heads[0].height};
    }
    XFree(heads);
    return first;
}

}  // namespace

Rect PrimaryMonitor(Display* display, int screen) {
    if (const auto monitor = RandrPrimary(display, screen)) {
        return *monitor;
    }
    if (const auto head = XineramaFirst(display)) {
        return *head;
    }
    return Rect{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
}

}  // namespace forms::x11

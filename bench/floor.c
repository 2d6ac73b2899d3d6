/* The floor: the least an Xlib program does to put a 121 x 121 window on the
 * screen. It maps a black, borderless-sized window in the middle of the
 * screen, draws nothing, and ends after the given seconds (2 by default; 0
 * ends right after the map; a negative value stays until killed).
 *
 * usage: floor [seconds] */
#include <X11/Xlib.h>
#include <poll.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

enum { kSize = 121, kMillisecondsPerSecond = 1000 };

static long long NowMs(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * kMillisecondsPerSecond + now.tv_nsec / 1000000;
}

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? atof(argv[1]) : 2.0;
    const long long end = NowMs() + (long long)(seconds * kMillisecondsPerSecond);
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        return 1;
    }
    const int screen = DefaultScreen(display);
    const int x = (DisplayWidth(display, screen) - kSize) / 2;
    const int y = (DisplayHeight(display, screen) - kSize) / 2;
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), x, y, kSize, kSize, 0,
                                              BlackPixel(display, screen), BlackPixel(display, screen));
    XMapWindow(display, window);
    XFlush(display);
    if (seconds == 0) {
        XSync(display, False);
        return 0;
    }
    /* Sleep until the end, taking whatever the server sends. */
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
        }
        const long long left = seconds < 0 ? -1 : end - NowMs();
        if (seconds >= 0 && left <= 0) {
            break;
        }
        struct pollfd connection = {ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, (int)left);
    }
    XCloseDisplay(display);
    return 0;
}

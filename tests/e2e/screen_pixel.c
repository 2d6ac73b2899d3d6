/* Prints the colour of one pixel of the screen, or of a window, as RRGGBB:
 *   screen_pixel X Y [WINDOW]
 * ImageMagick reads the whole screen for one pixel and takes a noticeable
 * part of a second to start on a busy machine, which is longer than a
 * short-lived window may wait for; this asks the server for that pixel
 * alone. Exits 1 when the display or the window cannot be read. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>

static int Silent(Display* display, XErrorEvent* error) {
    (void)display;
    (void)error;
    return 0;
}

static unsigned Channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) {
        return 0;
    }
    int shift = 0;
    while (!(mask & 1UL)) {
        mask >>= 1;
        ++shift;
    }
    const unsigned long value = (pixel >> shift) & mask;
    return (unsigned)(value * 255UL / mask);
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s X Y [WINDOW]\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        return 1;
    }
    XSetErrorHandler(Silent);
    const Window window = argc > 3 ? (Window)strtoul(argv[3], NULL, 0) : DefaultRootWindow(display);
    XImage* image = XGetImage(display, window, atoi(argv[1]), atoi(argv[2]), 1, 1, AllPlanes, ZPixmap);
    if (!image) {
        return 1;
    }
    const unsigned long pixel = XGetPixel(image, 0, 0);
    printf("%02X%02X%02X\n", Channel(pixel, image->red_mask), Channel(pixel, image->green_mask),
           Channel(pixel, image->blue_mask));
    XDestroyImage(image);
    XCloseDisplay(display);
    return 0;
}

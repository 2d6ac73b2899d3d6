#pragma once

// Framebuffer pixels in the layout of the X server's visual.

#include <X11/Xlib.h>

namespace forms::x11 {

// The layout in which a framebuffer's 0x00RRGGBB words go to the server as
// they are.
inline constexpr int kDirectBitsPerPixel = 32;
inline constexpr unsigned long kRedMask = 0xFF0000, kGreenMask = 0x00FF00, kBlueMask = 0x0000FF;

// The bits per pixel of the server's images of a depth; 0 when it has none.
int BitsPerPixelOfDepth(Display* display, int depth);

}  // namespace forms::x11

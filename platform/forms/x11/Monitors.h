#pragma once

// Where on the X screen a window that belongs to no other window goes: the
// primary monitor, as desktops place new windows.

#include "platform/forms/Graphics.h"

// Last, because Xlib defines macros with common names.
#include <X11/Xlib.h>

namespace forms::x11 {

// The primary monitor's rectangle in root coordinates: RandR's monitors (the
// primary one, else the first listed), else Xinerama's first head, else the
// whole screen.
Rect PrimaryMonitor(Display* display, int screen);

}  // namespace forms::x11

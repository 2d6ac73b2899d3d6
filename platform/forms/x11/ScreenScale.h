#pragma once

// The whole scale factor of an X11 screen, from the settings that desktops
// use to ask programs for larger windows.

namespace forms::x11 {

// GDK_SCALE when it is a positive whole number; else the X resources' Xft.dpi
// over 96, rounded to the nearest whole number (halves up); at least 1 and
// at most kMaxScale. `resources` is the RESOURCE_MANAGER string
// (XResourceManagerString) and `gdk_scale` the variable's value; either may
// be null.
int ScreenScale(const char* resources, const char* gdk_scale);

}  // namespace forms::x11

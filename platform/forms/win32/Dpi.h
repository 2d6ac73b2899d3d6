#pragma once

// The scale factor of a window from its DPI.

#include <windows.h>

namespace forms::win32 {

// The whole scale factor for a DPI: the nearest whole number to DPI / 96
// (halves up), from 1 to kMaxScale.
int ScaleOfDpi(UINT dpi);

// The DPI that a window has, or that a new one would have where there is
// none yet. GetDpiForWindow came with Windows 10 and GetDpiForMonitor with
// 8.1, so each is looked up the first time it is needed; Windows 7 and 8
// have only the system's one DPI.
UINT DpiOf(HWND hwnd);

}  // namespace forms::win32

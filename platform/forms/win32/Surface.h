#pragma once

// Pixels in GDI's terms: the surface that a window's framebuffer is copied
// to, and the icon made from a picture.

#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "platform/forms/Bitmap.h"
#include "platform/forms/Framebuffer.h"

namespace forms::win32 {

inline constexpr Color kRgbMask = 0x00FFFFFF;

// The header of a 32-bit DIB whose rows run from the top down, as a
// framebuffer's do.
BITMAPINFO TopDownDib(int width, int height);

// A window icon of the picture, or null.
HICON MakeIcon(const Bitmap& picture);

// A 32-bit top-down DIB section selected into a memory DC: 0x00RRGGBB pixels
// in the same layout as a framebuffer.
struct Surface {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old_bitmap = nullptr;
    std::uint32_t* bits = nullptr;
    int width = 0;
    int height = 0;

    Surface(int wanted_width, int wanted_height);
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    bool Valid() const { return bits != nullptr; }

    // Copies `area` (framebuffer coordinates) of `pixels` to this surface at
    // `to_x`, `to_y`, or back again.
    void CopyFrom(const Framebuffer& pixels, const Rect& area, int to_x, int to_y);
    void CopyTo(Framebuffer& pixels, const Rect& area, int from_x, int from_y) const;
};

}  // namespace forms::win32

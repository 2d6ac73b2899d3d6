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

    Surface(int wanted_width, int wanted_height) {
        const BITMAPINFO info = TopDownDib(std::max(wanted_width, 1), std::max(wanted_height, 1));
        dc = CreateCompatibleDC(nullptr);
        void* pixels = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
        if (dc == nullptr || bitmap == nullptr) return;
        old_bitmap = SelectObject(dc, bitmap);
        bits = static_cast<std::uint32_t*>(pixels);
        width = std::max(wanted_width, 1);
        height = std::max(wanted_height, 1);
        std::fill(bits, bits + static_cast<std::size_t>(width) * height, 0u);
    }
    ~Surface() {
        if (old_bitmap != nullptr) SelectObject(dc, old_bitmap);
        if (bitmap != nullptr) DeleteObject(bitmap);
        if (dc != nullptr) DeleteDC(dc);
    }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    bool Valid() const { return bits != nullptr; }

    // Copies `area` (framebuffer coordinates) of `pixels` to this surface at
    // `to_x`, `to_y`, or back again.
    void CopyFrom(const Framebuffer& pixels, const Rect& area, int to_x, int to_y) {
        for (int y = 0; y < area.height; ++y) {
            std::uint32_t* row = bits + static_cast<std::size_t>(to_y + y) * width + to_x;
            for (int x = 0; x < area.width; ++x) row[x] = pixels.At(area.x + x, area.y + y) & kRgbMask;
        }
    }
    void CopyTo(Framebuffer& pixels, const Rect& area, int from_x, int from_y) const {
        for (int y = 0; y < area.height; ++y) {
            const std::uint32_t* row = bits + static_cast<std::size_t>(from_y + y) * width + from_x;
            for (int x = 0; x < area.width; ++x) pixels.At(area.x + x, area.y + y) = row[x] & kRgbMask;
        }
    }
};

}  // namespace forms::win32

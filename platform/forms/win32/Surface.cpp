/*
 * Moves pixels between the program's own pictures and GDI through 32-bit DIB sections, whose
 * memory is read and written directly. A Surface keeps such a bitmap selected into a memory DC for
 * its whole life: pixels are copied in, GDI draws on the DC, and they are copied out. MakeIcon
 * needs its bitmaps only while it builds an icon, which the caller then owns.
 */
#include "platform/forms/win32/Surface.h"

#include <vector>

namespace forms::win32 {

// The header of a 32-bit DIB whose rows run from the top down, as a
// framebuffer's do.
BITMAPINFO TopDownDib(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height is what makes the rows run from the top down.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

HICON MakeIcon(const Bitmap& picture) {
    if (picture.Empty()) {
        return nullptr;
    }
    const BITMAPINFO info = TopDownDib(picture.Width(), picture.Height());
    void* bits = nullptr;
    HBITMAP color = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (color == nullptr) {
        return nullptr;
    }
    // An opaque alpha channel, so that the all-clear mask shows every pixel.
    auto* out = static_cast<std::uint32_t*>(bits);
    for (const Color pixel : picture.Pixels()) {
        *out++ = (pixel & kRgbMask) | 0xFF000000u;
    }
    // Mask rows are one bit per pixel, padded to 16 bits: a width of 16 takes 2 bytes and a width
    // of 17 takes 4.
    const std::size_t mask_stride = static_cast<std::size_t>((picture.Width() + 15) / 16 * 2);
    const std::vector<std::uint8_t> mask_bits(mask_stride * static_cast<std::size_t>(picture.Height()), 0);
    HBITMAP mask = CreateBitmap(picture.Width(), picture.Height(), 1, 1, mask_bits.data());
    ICONINFO icon_info{};
    icon_info.fIcon = TRUE;
    icon_info.hbmMask = mask;
    icon_info.hbmColor = color;
    HICON icon = mask != nullptr ? CreateIconIndirect(&icon_info) : nullptr;
    if (mask != nullptr) {
        DeleteObject(mask);
    }
    // CreateIconIndirect makes its own copies of the bitmaps, so both are deleted whether or not
    // it succeeded.
    DeleteObject(color);
    return icon;
}

Surface::Surface(int wanted_width, int wanted_height) {
    // A DIB section cannot have a side of zero, so each side is at least one pixel.
    const BITMAPINFO info = TopDownDib(std::max(wanted_width, 1), std::max(wanted_height, 1));
    dc = CreateCompatibleDC(nullptr);
    void* pixels = nullptr;
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    // Whichever of the two was made is left for the destructor to free.
    if (dc == nullptr || bitmap == nullptr) {
        return;
    }
    old_bitmap = SelectObject(dc, bitmap);
    bits = static_cast<std::uint32_t*>(pixels);
    width = std::max(wanted_width, 1);
    height = std::max(wanted_height, 1);
    std::fill(bits, bits + static_cast<std::size_t>(width) * height, 0u);
}

Surface::~Surface() {
    // The bitmap has to leave the DC before it can be deleted.
    if (old_bitmap != nullptr) {
        SelectObject(dc, old_bitmap);
    }
    if (bitmap != nullptr) {
        DeleteObject(bitmap);
    }
    if (dc != nullptr) {
        DeleteDC(dc);
    }
}

// Nothing is checked against the bounds: the area must lie inside the framebuffer and, from the
// target point on, inside the surface.
void Surface::CopyFrom(const Framebuffer& pixels, const Rect& area, int to_x, int to_y) {
    for (int y = 0; y < area.height; ++y) {
        // Rows of 32-bit pixels need no padding, so the next row starts exactly width pixels on.
        std::uint32_t* row = bits + static_cast<std::size_t>(to_y + y) * width + to_x;
        for (int x = 0; x < area.width; ++x) {
            row[x] = pixels.At(area.x + x, area.y + y) & kRgbMask;
        }
    }
}

void Surface::CopyTo(Framebuffer& pixels, const Rect& area, int from_x, int from_y) const {
    for (int y = 0; y < area.height; ++y) {
        const std::uint32_t* row = bits + static_cast<std::size_t>(from_y + y) * width + from_x;
        for (int x = 0; x < area.width; ++x) {
            // The mask drops the top byte, which GDI does not keep meaningful when it draws.
            pixels.At(area.x + x, area.y + y) = row[x] & kRgbMask;
        }
    }
}

}  // namespace forms::win32

#include "platform/forms/win32/Surface.h"

#include <vector>

namespace forms::win32 {

// The header of a 32-bit DIB whose rows run from the top down, as a
// framebuffer's do.
BITMAPINFO TopDownDib(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

HICON MakeIcon(const Bitmap& picture) {
    if (picture.Empty()) return nullptr;
    const BITMAPINFO info = TopDownDib(picture.Width(), picture.Height());
    void* bits = nullptr;
    HBITMAP color = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (color == nullptr) return nullptr;
    // An opaque alpha channel, so that the all-clear mask shows every pixel.
    auto* out = static_cast<std::uint32_t*>(bits);
    for (const Color pixel : picture.Pixels()) *out++ = (pixel & kRgbMask) | 0xFF000000u;
    const std::size_t mask_stride = static_cast<std::size_t>((picture.Width() + 15) / 16 * 2);
    const std::vector<std::uint8_t> mask_bits(mask_stride * static_cast<std::size_t>(picture.Height()), 0);
    HBITMAP mask = CreateBitmap(picture.Width(), picture.Height(), 1, 1, mask_bits.data());
    ICONINFO icon_info{};
    icon_info.fIcon = TRUE;
    icon_info.hbmMask = mask;
    icon_info.hbmColor = color;
    HICON icon = mask != nullptr ? CreateIconIndirect(&icon_info) : nullptr;
    if (mask != nullptr) DeleteObject(mask);
    DeleteObject(color);
    return icon;
}

}  // namespace forms::win32

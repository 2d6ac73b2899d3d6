// X11Backend: framebuffer pixels converted to the layout of the server's
// visual where it differs, and sent with XPutImage.

#include "platform/forms/x11/PixelConversion.h"

#include <X11/Xutil.h>

#include <bit>
#include <vector>

#include "platform/forms/x11/X11Backend.h"

namespace forms::x11 {

namespace {

// Compared with the sum of the three channels, which saves a division: 128 in each gives 384 and
// white, 127 in each gives 381 and black.
constexpr int kGreyThreshold = 128 * 3;  // where a visual without colours has only black and white

// A channel of 0..255 scaled into the bits of a visual's colour mask.
unsigned long ScaleToMask(unsigned value, unsigned long mask) {
    // A zero mask has no lowest set bit, and the shift derived from it would be as wide as the
    // type, which is undefined.
    if (mask == 0) {
        return 0;
    }
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    // Narrow masks drop low bits, wide ones gain zero bits. For mask 0xF800, shift is 11 and bits
    // is 5, so 255 becomes 31 and then 0xF800; ten bits turn 255 into 1020.
    const unsigned long scaled = bits >= 8 ? static_cast<unsigned long>(value) << (bits - 8) : value >> (8 - bits);
    return (scaled << shift) & mask;
}

}  // namespace

int BitsPerPixelOfDepth(Display* display, int depth) {
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    int bits = 0;
    for (int i = 0; i < count; ++i) {
        if (formats[i].depth == depth) {
            bits = formats[i].bits_per_pixel;
        }
    }
    if (formats) {
        XFree(formats);
    }
    return bits;
}

// Sends `area` of the framebuffer to the same place in the window. The converting path reads every
// pixel of `area`, so it must lie inside the framebuffer.
void X11Backend::PutPixels(::Window xid, const Framebuffer& pixels, const Rect& area) {
    if (direct_pixels_) {
        // The framebuffer already has the server's pixel layout; Xlib copies
        // the rectangle straight out of it.
        XImage image{};
        image.width = pixels.width;
        image.height = pixels.height;
        image.format = ZPixmap;
        // The cast only satisfies XImage's type; XPutImage reads the data and does not write it.
        image.data = reinterpret_cast<char*>(const_cast<Color*>(pixels.pixels.data()));
        // The words are in this machine's byte order; Xlib swaps them when the server's differs.
        image.byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
        image.bitmap_unit = kDirectBitsPerPixel;
        image.bitmap_bit_order = image.byte_order;
        image.bitmap_pad = kDirectBitsPerPixel;
        image.depth = depth_;
        // The stride is that of the whole framebuffer, so the source offset in XPutImage can be
        // the area's own position.
        image.bytes_per_line = pixels.width * static_cast<int>(sizeof(Color));
        image.bits_per_pixel = kDirectBitsPerPixel;
        image.red_mask = kRedMask;
        image.green_mask = kGreenMask;
        image.blue_mask = kBlueMask;
        XInitImage(&image);
        XPutImage(display_, xid, gc_, &image, area.x, area.y, area.x, area.y, static_cast<unsigned>(area.width),
                  static_cast<unsigned>(area.height));
        return;
    }

    // Created without data, because the buffer's size depends on the bytes_per_line that Xlib
    // works out. Lines are padded to 32 bits: 3 pixels of 16 bits take 8 bytes, not 6.
    XImage* image = XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr,
                                 static_cast<unsigned>(area.width), static_cast<unsigned>(area.height), 32, 0);
    if (!image) {
        return;
    }
    convert_buffer_.assign(static_cast<std::size_t>(image->bytes_per_line) * area.height, 0);
    image->data = convert_buffer_.data();
    const bool colour = visual_->c_class == TrueColor || visual_->c_class == DirectColor;
    const unsigned long black = BlackPixel(display_, screen_), white = WhitePixel(display_, screen_);
    for (int y = 0; y < area.height; ++y) {
        for (int x = 0; x < area.width; ++x) {
            const Color c = pixels.At(area.x + x, area.y + y);
            const unsigned r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
            const unsigned long value = colour
                                            ? ScaleToMask(r, visual_->red_mask) | ScaleToMask(g, visual_->green_mask) |
                                                  ScaleToMask(b, visual_->blue_mask)
                                            : (static_cast<int>(r + g + b) >= kGreyThreshold ? white : black);
            XPutPixel(image, x, y, value);
        }
    }
    // This image holds only the area, so its source offset is 0, 0, unlike the direct path's.
    XPutImage(display_, xid, gc_, image, 0, 0, area.x, area.y, static_cast<unsigned>(area.width),
              static_cast<unsigned>(area.height));
    // XDestroyImage would otherwise free the vector's memory along with the image.
    image->data = nullptr;  // the buffer is ours
    XDestroyImage(image);
}

}  // namespace forms::x11

/*
 * Turns 24-bit BMP bytes or ready pixels into bitmaps whose rows run top first without padding,
 * and enlarges them by whole factors. FromBmp() lets Check() validate the header and the extent of
 * the pixels first, because Convert() reads with no bounds checks of its own. A bitmap reads its
 * pixels through a span: it looks either into a vector held by a shared pointer or, for View(),
 * into memory that the caller must keep alive.
 */
#include "platform/forms/Bitmap.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace forms {

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kMinInfoHeaderSize = 40;
constexpr std::uint16_t kBitsPerPixel = 24;
constexpr std::uint32_t kCompressionNone = 0;
// Far above any picture of a small window; it keeps a corrupt header from
// asking for gigabytes.
constexpr std::int32_t kMaxDimension = 16384;

// Puts the little-endian value together byte by byte, so neither alignment nor the host's byte
// order matters. The caller must have checked that at + 3 is inside the span.
std::uint32_t ReadU32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::uint16_t ReadU16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

[[noreturn]] void Fail(const std::string& why) { throw std::invalid_argument("Not a 24-bit bitmap: " + why); }

// Where the pixels of a bitmap file are, once its header is checked.
struct Layout {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool top_down = false;
    std::size_t pixel_offset = 0;
    // Bytes from the start of one stored row to the next, padding included.
    std::size_t stride = 0;
};

Layout Check(std::span<const std::uint8_t> bytes) {
    // These 54 bytes cover each header field read below, the last of which ends at byte 33.
    if (bytes.size() < kFileHeaderSize + kMinInfoHeaderSize) {
        Fail("the file is too short");
    }
    if (bytes[0] != 'B' || bytes[1] != 'M') {
        Fail("the file does not start with BM");
    }
    Layout layout;
    layout.pixel_offset = ReadU32(bytes, 10);
    const std::uint32_t info_size = ReadU32(bytes, 14);
    if (info_size < kMinInfoHeaderSize) {
        Fail("unsupported header size " + std::to_string(info_size));
    }
    layout.width = static_cast<std::int32_t>(ReadU32(bytes, 18));
    const auto raw_height = static_cast<std::int32_t>(ReadU32(bytes, 22));
    if (ReadU16(bytes, 28) != kBitsPerPixel) {
        Fail(std::to_string(ReadU16(bytes, 28)) + " bits per pixel");
    }
    if (ReadU32(bytes, 30) != kCompressionNone) {
        Fail("compressed pixels");
    }
    // A negative height marks rows stored top first.
    layout.top_down = raw_height < 0;
    layout.height = layout.top_down ? -raw_height : raw_height;
    if (layout.width <= 0 || layout.height <= 0 || layout.width > kMaxDimension || layout.height > kMaxDimension) {
        Fail("bad size " + std::to_string(layout.width) + " x " + std::to_string(raw_height));
    }

    // Stored rows are padded to a multiple of four bytes: a width of 5 has 15 bytes of pixels and
    // a stride of 16.
    layout.stride = (static_cast<std::size_t>(layout.width) * 3 + 3) / 4 * 4;
    const std::size_t last_row_end = static_cast<std::size_t>(layout.width) * 3;
    const auto full_rows = static_cast<std::size_t>(layout.height - 1);
    // The last row may lack its padding, so 5 x 2 pixels need 16 + 15 = 31 bytes after the offset.
    // The order of the tests matters: each one keeps the unsigned subtraction in the next from
    // wrapping.
    if (layout.pixel_offset > bytes.size() || (bytes.size() - layout.pixel_offset) / layout.stride < full_rows ||
        bytes.size() - layout.pixel_offset - layout.stride * full_rows < last_row_end) {
        Fail("the pixel data is cut short");
    }
    return layout;
}

std::vector<Color> Convert(std::span<const std::uint8_t> bytes, const Layout& layout) {
    std::vector<Color> pixels(static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.height));
    auto out = pixels.begin();
    for (std::int32_t y = 0; y < layout.height; ++y) {
        // Rows stored bottom first are read backwards: with a height of 3, output row 0 comes from
        // stored row 2.
        const std::int32_t stored_row = layout.top_down ? y : layout.height - 1 - y;
        const std::uint8_t* in =
            bytes.data() + layout.pixel_offset + layout.stride * static_cast<std::size_t>(stored_row);
        // The first byte of a pixel lands in the lowest byte of the colour, so 0x10, 0x20, 0x30
        // gives 0x302010. Padding needs no skipping here, as each row's start is worked out anew.
        for (std::int32_t x = 0; x < layout.width; ++x, in += 3) {
            *out++ = static_cast<Color>(in[0]) | static_cast<Color>(in[1]) << 8 | static_cast<Color>(in[2]) << 16;
        }
    }
    return pixels;
}

}  // namespace

Bitmap::Bitmap(int width, int height, std::span<const Color> pixels, std::shared_ptr<const std::vector<Color>> owned,
               Drawing larger)
    : width_(width), height_(height), pixels_(pixels), owned_(std::move(owned)), larger_(std::move(larger)) {
    // Negative sizes are ruled out first, since the casts would turn them into huge counts.
    if (width < 0 || height < 0 ||
        pixels_.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        throw std::invalid_argument("Bitmap: the pixel count does not match the size");
    }
}

Bitmap::Bitmap(int width, int height, std::vector<Color> pixels, Drawing larger) {
    // The vector moves to its final place on the heap before the span is taken; handing the shared
    // pointer on afterwards does not move the pixels.
    auto owned = std::make_shared<const std::vector<Color>>(std::move(pixels));
    const std::span<const Color> view(*owned);
    *this = Bitmap(width, height, view, std::move(owned), std::move(larger));
}

Bitmap Bitmap::View(int width, int height, std::span<const Color> pixels, Drawing larger) {
    return Bitmap(width, height, pixels, nullptr, std::move(larger));
}

Bitmap Bitmap::FromBmp(std::span<const std::uint8_t> bytes) {
    const Layout layout = Check(bytes);
    return Bitmap(layout.width, layout.height, Convert(bytes, layout));
}

Bitmap Bitmap::AtScale(int factor) const {
    // A drawing made for this factor is preferred to repeated pixels, but only if its size is
    // exactly the scaled one; otherwise the code below takes over.
    if (larger_ && factor > 1) {
        Bitmap drawn = larger_(factor);
        if (drawn.width_ == width_ * factor && drawn.height_ == height_ * factor) {
            // Without its own drawing, the result is enlarged further by repeating its pixels.
            drawn.larger_ = nullptr;
            return drawn;
        }
    }
    // Zero and negative factors count as 1, which gives a plain copy.
    factor = std::max(factor, 1);
    const std::span<const Color> from = pixels_;
    std::vector<Color> pixels(static_cast<std::size_t>(width_) * height_ * factor * factor);
    auto out = pixels.begin();
    for (int y = 0; y < height_ * factor; ++y) {
        // Integer division repeats each source pixel as a factor x factor block: at factor 2,
        // output columns 4 and 5 both read source column 2.
        for (int x = 0; x < width_ * factor; ++x) {
            *out++ = from[static_cast<std::size_t>(y / factor) * width_ + x / factor];
        }
    }
    return Bitmap(width_ * factor, height_ * factor, std::move(pixels));
}

}  // namespace forms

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
constexpr std::size_t kLinkOffset = 6;
// Far above any picture of a small window; it keeps a corrupt header from
// asking for gigabytes.
constexpr std::int32_t kMaxDimension = 16384;

std::uint32_t ReadU32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::uint16_t ReadU16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

[[noreturn]] void Fail(const std::string& why) { throw std::invalid_argument("Not a 24-bit bitmap: " + why); }

// The length of the bitmap file at the start of `bytes` as its header gives
// it, or 0 when no whole bitmap file starts there.
std::size_t FileLength(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kFileHeaderSize + kMinInfoHeaderSize || bytes[0] != 'B' || bytes[1] != 'M') return 0;
    const std::size_t length = ReadU32(bytes, 2);
    return length >= kFileHeaderSize + kMinInfoHeaderSize && length <= bytes.size() ? length : 0;
}

// Where the pixels of a bitmap file are, once its header is checked.
struct Layout {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool top_down = false;
    std::size_t pixel_offset = 0;
    std::size_t stride = 0;
};

Layout Check(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kFileHeaderSize + kMinInfoHeaderSize) Fail("the file is too short");
    if (bytes[0] != 'B' || bytes[1] != 'M') Fail("the file does not start with BM");
    Layout layout;
    layout.pixel_offset = ReadU32(bytes, 10);
    const std::uint32_t info_size = ReadU32(bytes, 14);
    if (info_size < kMinInfoHeaderSize) Fail("unsupported header size " + std::to_string(info_size));
    layout.width = static_cast<std::int32_t>(ReadU32(bytes, 18));
    const auto raw_height = static_cast<std::int32_t>(ReadU32(bytes, 22));
    if (ReadU16(bytes, 28) != kBitsPerPixel) Fail(std::to_string(ReadU16(bytes, 28)) + " bits per pixel");
    if (ReadU32(bytes, 30) != kCompressionNone) Fail("compressed pixels");
    // A negative height marks rows stored top first.
    layout.top_down = raw_height < 0;
    layout.height = layout.top_down ? -raw_height : raw_height;
    if (layout.width <= 0 || layout.height <= 0 || layout.width > kMaxDimension || layout.height > kMaxDimension)
        Fail("bad size " + std::to_string(layout.width) + " x " + std::to_string(raw_height));

    layout.stride = (static_cast<std::size_t>(layout.width) * 3 + 3) / 4 * 4;
    const std::size_t last_row_end = static_cast<std::size_t>(layout.width) * 3;
    const auto full_rows = static_cast<std::size_t>(layout.height - 1);
    if (layout.pixel_offset > bytes.size() || (bytes.size() - layout.pixel_offset) / layout.stride < full_rows ||
        bytes.size() - layout.pixel_offset - layout.stride * full_rows < last_row_end)
        Fail("the pixel data is cut short");
    return layout;
}

std::vector<Color> Convert(std::span<const std::uint8_t> bytes, const Layout& layout) {
    std::vector<Color> pixels(static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.height));
    auto out = pixels.begin();
    for (std::int32_t y = 0; y < layout.height; ++y) {
        const std::int32_t stored_row = layout.top_down ? y : layout.height - 1 - y;
        const std::uint8_t* in =
            bytes.data() + layout.pixel_offset + layout.stride * static_cast<std::size_t>(stored_row);
        for (std::int32_t x = 0; x < layout.width; ++x, in += 3) {
            *out++ = static_cast<Color>(in[0]) | static_cast<Color>(in[1]) << 8 | static_cast<Color>(in[2]) << 16;
        }
    }
    return pixels;
}

Bitmap Decode(std::span<const std::uint8_t> bytes) {
    const Layout layout = Check(bytes);
    return Bitmap(layout.width, layout.height, Convert(bytes, layout));
}

// The distance from a bitmap file to the same picture for the next factor,
// which embedded pictures keep in the file header's reserved field; 0 for
// none.
std::size_t LinkOf(std::span<const std::uint8_t> file) { return ReadU32(file, kLinkOffset); }

// The bitmap for `factor`, following the links from the factor-1 file at
// the start of `bytes`; an empty one where the chain ends or breaks.
Bitmap DecodeForFactor(std::span<const std::uint8_t> bytes, int factor) {
    for (int at = 1; at < factor; ++at) {
        const std::size_t link = LinkOf(bytes);
        if (link == 0 || link >= bytes.size()) return {};
        bytes = bytes.subspan(link);
        if (FileLength(bytes) == 0) return {};
    }
    // A damaged larger version leaves the picture enlarged rather than
    // failing the paint that asked for it.
    try {
        return Decode(bytes.first(FileLength(bytes)));
    } catch (const std::invalid_argument&) {
        return {};
    }
}

}  // namespace

Bitmap::Bitmap(int width, int height, std::vector<Color> pixels, Drawing larger)
    : width_(width), height_(height), pixels_(std::move(pixels)), larger_(std::move(larger)) {
    if (width < 0 || height < 0 || pixels_.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        throw std::invalid_argument("Bitmap: the pixel count does not match the size");
}

Bitmap Bitmap::FromBmp(std::span<const std::uint8_t> bytes) {
    const Layout layout = Check(bytes);
    if (LinkOf(bytes) == 0) return Bitmap(layout.width, layout.height, Convert(bytes, layout));
    // Linked bytes stay, so the pixels wait until they are first needed: a
    // picture parked out of view, or shown only at a larger factor, is
    // never decoded at factor 1.
    Bitmap first;
    first.width_ = layout.width;
    first.height_ = layout.height;
    first.undecoded_ = bytes;
    first.larger_ = [bytes](int factor) { return DecodeForFactor(bytes, factor); };
    return first;
}

void Bitmap::DecodePixels() const {
    pixels_ = Convert(undecoded_, Check(undecoded_));
    undecoded_ = {};
}

Bitmap Bitmap::AtScale(int factor) const {
    if (larger_ && factor > 1) {
        Bitmap drawn = larger_(factor);
        if (drawn.width_ == width_ * factor && drawn.height_ == height_ * factor) {
            drawn.larger_ = nullptr;
            return drawn;
        }
    }
    factor = std::max(factor, 1);
    const std::vector<Color>& from = Pixels();
    std::vector<Color> pixels(static_cast<std::size_t>(width_) * height_ * factor * factor);
    auto out = pixels.begin();
    for (int y = 0; y < height_ * factor; ++y)
        for (int x = 0; x < width_ * factor; ++x)
            *out++ = from[static_cast<std::size_t>(y / factor) * width_ + x / factor];
    return Bitmap(width_ * factor, height_ * factor, std::move(pixels));
}

}  // namespace forms

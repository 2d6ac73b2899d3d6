/*
 * Encodes pictures in memory as a PNG or as an icon with several images. The Put helpers append to
 * the byte vector they are given, so the order of the calls is the layout of the file. PNG numbers
 * go out high byte first, icon and deflate block numbers low byte first. Parts whose size or
 * checksum must be known beforehand are built in their own vectors and appended afterwards.
 */
#include "resources/generator/ImageFiles.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>

namespace resgen {

namespace {

constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::int32_t kPixelsPerMetre = 2835;  // 72 dots per inch
constexpr int kIcoMaxSide = 256;
constexpr std::size_t kMaxStoredBlock = 65535;
constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Only the low 16 bits are written; Put32 relies on this for its upper half.
void Put16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(Bytes& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

void Put32BigEndian(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

// The height is passed apart from the image because it may differ from the picture's own.
void PutInfoHeader(Bytes& out, const Image& image, std::int32_t height, std::uint16_t bits, std::uint32_t size) {
    Put32(out, kInfoHeaderSize);
    Put32(out, static_cast<std::uint32_t>(image.Width()));
    Put32(out, static_cast<std::uint32_t>(height));
    Put16(out, 1);  // planes
    Put16(out, bits);
    Put32(out, 0);  // BI_RGB
    Put32(out, size);
    Put32(out, kPixelsPerMetre);
    Put32(out, kPixelsPerMetre);
    Put32(out, 0);  // colours used
    Put32(out, 0);  // important colours
}

// The inversion at both ends lets an earlier result be passed as `crc` to go on over further
// bytes. The table holds the effect of eight shifts for each byte value and is built on the first
// call.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

std::uint32_t Adler32(const Bytes& data) {
    constexpr std::uint32_t kModulus = 65521;
    std::uint32_t a = 1, b = 0;
    for (const std::uint8_t byte : data) {
        // Reducing at every byte keeps both sums below 65521, so they cannot overflow and each
        // fits its 16-bit half. Empty data gives 1.
        a = (a + byte) % kModulus;
        b = (b + a) % kModulus;
    }
    return (b << 16) | a;
}

void PutChunk(Bytes& out, std::string_view type, const Bytes& data) {
    Put32BigEndian(out, static_cast<std::uint32_t>(data.size()));
    // The length counts the data alone, but the checksum covers the type and the data, so its
    // range starts after the length. An empty IEND chunk has length 0 and a checksum over its four
    // type bytes.
    const std::size_t start = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    Put32BigEndian(out, Crc32(out.data() + start, out.size() - start));
}

}  // namespace

Bytes EncodePng(const Image& image) {
    Bytes header;
    Put32BigEndian(header, static_cast<std::uint32_t>(image.Width()));
    Put32BigEndian(header, static_cast<std::uint32_t>(image.Height()));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter method, no interlace

    // Each row takes 1 + 4 x width bytes, as every row begins with its own filter byte.
    Bytes raw;
    for (int y = 0; y < image.Height(); ++y) {
        raw.push_back(0);  // filter type None
        for (int x = 0; x < image.Width(); ++x) {
            const Rgba p = image.At(x, y);
            raw.insert(raw.end(), {p.r, p.g, p.b, p.a});
        }
    }

    // The pixels are wrapped in a valid zlib stream without being compressed.
    Bytes zlib = {0x78, 0x01};
    std::size_t done = 0;
    // A stored block's length has 16 bits, so longer data is split: 70000 bytes become blocks of
    // 65535 and 4465. The body runs at least once, so that even empty data gets the final block a
    // stream must end with.
    do {
        const std::size_t length = std::min(kMaxStoredBlock, raw.size() - done);
        const bool last = done + length == raw.size();
        zlib.push_back(last ? 1 : 0);  // BFINAL, BTYPE 00 (stored)
        Put16(zlib, static_cast<std::uint32_t>(length));
        // The format repeats the length with its bits inverted, as a check for the decoder.
        Put16(zlib, static_cast<std::uint32_t>(~length & 0xFFFF));
        zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(done),
                    raw.begin() + static_cast<std::ptrdiff_t>(done + length));
        done += length;
    } while (done < raw.size());
    // The checksum is that of the raw bytes, not of the blocks around them.
    Put32BigEndian(zlib, Adler32(raw));

    Bytes out(kPngSignature.begin(), kPngSignature.end());
    PutChunk(out, "IHDR", header);
    PutChunk(out, "IDAT", zlib);
    PutChunk(out, "IEND", {});
    return out;
}

Bytes EncodeIco(const std::vector<Image>& images) {
    constexpr std::uint32_t kDirHeaderSize = 6;
    constexpr std::uint32_t kDirEntrySize = 16;
    std::vector<Bytes> entries;
    for (const Image& image : images) {
        // A side of exactly 256 passes. The limit also keeps the size products below well within
        // their types.
        if (image.Width() > kIcoMaxSide || image.Height() > kIcoMaxSide) {
            throw std::invalid_argument("an icon image is larger than 256 x 256 pixels");
        }
        // Mask rows have one bit per pixel and are padded to whole 32-bit words: a width of 20
        // takes 4 bytes, a width of 33 takes 8.
        const std::uint32_t mask_stride = ((static_cast<std::uint32_t>(image.Width()) + 31) / 32) * 4;
        const std::uint32_t colour_size = static_cast<std::uint32_t>(image.Width() * image.Height()) * 4;
        const std::uint32_t mask_size = mask_stride * static_cast<std::uint32_t>(image.Height());
        Bytes entry;
        // An icon's bitmap header counts the colour and the mask rows together.
        PutInfoHeader(entry, image, image.Height() * 2, 32, colour_size + mask_size);
        // Bitmap rows are stored from the bottom up, and the mask must follow in the same order.
        for (int y = image.Height() - 1; y >= 0; --y) {
            for (int x = 0; x < image.Width(); ++x) {
                const Rgba p = image.At(x, y);
                entry.insert(entry.end(), {p.b, p.g, p.r, p.a});
            }
        }
        for (int y = image.Height() - 1; y >= 0; --y) {
            Bytes row(mask_stride, 0);
            for (int x = 0; x < image.Width(); ++x) {
                // Only a fully transparent pixel sets its mask bit; partial transparency is left
                // to the alpha channel. The leftmost pixel has the highest bit, so x = 10 sets
                // 0x20 in byte 1.
                if (image.At(x, y).a == 0) {
                    row[static_cast<std::size_t>(x) / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
                }
            }
            entry.insert(entry.end(), row.begin(), row.end());
        }
        // For a 32 x 32 image this is 40 + 4096 + 128 = 4264 bytes.
        entries.push_back(std::move(entry));
    }

    Bytes out;
    Put16(out, 0);  // reserved
    Put16(out, 1);  // icon
    Put16(out, static_cast<std::uint32_t>(images.size()));
    // Image data begins after the whole directory; with two images the first lies at 6 + 2 x 16 =
    // 38.
    std::uint32_t offset = kDirHeaderSize + kDirEntrySize * static_cast<std::uint32_t>(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        // A side of 256 is written as 0.
        out.push_back(static_cast<std::uint8_t>(images[i].Width() % kIcoMaxSide));
        out.push_back(static_cast<std::uint8_t>(images[i].Height() % kIcoMaxSide));
        out.push_back(0);  // no palette
        out.push_back(0);  // reserved
        Put16(out, 1);     // planes
        Put16(out, 32);    // bits per pixel
        Put32(out, static_cast<std::uint32_t>(entries[i].size()));
        Put32(out, offset);
        offset += static_cast<std::uint32_t>(entries[i].size());
    }
    // The entries must follow in directory order without gaps, since the offsets were summed from
    // their sizes.
    for (const Bytes& entry : entries) {
        out.insert(out.end(), entry.begin(), entry.end());
    }
    return out;
}

}  // namespace resgen

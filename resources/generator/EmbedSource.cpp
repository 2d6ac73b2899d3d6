#include "EmbedSource.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace resgen {

namespace {

constexpr int kBytesPerLine = 16;
constexpr std::size_t kLinkOffset = 6;  // bfReserved1 and bfReserved2
constexpr std::size_t kFileHeaderSize = 14;

void PutU32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

std::string EmbedSource(const std::vector<EmbeddedPicture>& pictures) {
    // Lay the bitmaps out factor by factor, and note where each one went.
    Bytes all;
    std::vector<std::vector<std::size_t>> offsets(pictures.size());
    std::size_t factors = 0;
    for (const EmbeddedPicture& picture : pictures) factors = std::max(factors, picture.bitmaps.size());
    for (std::size_t factor = 0; factor < factors; ++factor) {
        for (std::size_t p = 0; p < pictures.size(); ++p) {
            if (factor >= pictures[p].bitmaps.size()) continue;
            const Bytes& bitmap = pictures[p].bitmaps[factor];
            if (bitmap.size() < kFileHeaderSize || bitmap[0] != 'B' || bitmap[1] != 'M')
                throw std::invalid_argument("not a bitmap file, for " + pictures[p].function);
            offsets[p].push_back(all.size());
            all.insert(all.end(), bitmap.begin(), bitmap.end());
        }
    }
    for (const auto& at : offsets) {
        for (std::size_t factor = 0; factor < at.size(); ++factor) {
            const std::size_t link = factor + 1 < at.size() ? at[factor + 1] - at[factor] : 0;
            PutU32(all, at[factor] + kLinkOffset, static_cast<std::uint32_t>(link));
        }
    }

    std::string out =
        "// Made by resgen from the generated pictures; do not edit.\n\n"
        "#include \"resources/Resources.h\"\n\n"
        "namespace tovrel::resources {\n\n"
        "namespace {\n\n"
        "constexpr std::uint8_t kPictures[] = {";
    for (std::size_t i = 0; i < all.size(); ++i) {
        out += i % kBytesPerLine == 0 ? "\n    " : " ";
        char number[8];
        std::snprintf(number, sizeof number, "0x%02x,", all[i]);
        out += number;
    }
    out += "\n};\n\n}  // namespace\n";
    for (std::size_t p = 0; p < pictures.size(); ++p) {
        if (offsets[p].empty()) throw std::invalid_argument("no bitmap for " + pictures[p].function);
        out += "\nstd::span<const std::uint8_t> " + pictures[p].function +
               "() { return std::span<const std::uint8_t>(kPictures).subspan(" + std::to_string(offsets[p].front()) +
               "); }\n";
    }
    out += "\n}  // namespace tovrel::resources\n";
    return out;
}

}  // namespace resgen

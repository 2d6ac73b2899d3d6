#include "resources/generator/EmbedSource.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

namespace resgen {

namespace {

constexpr int kWordsPerLine = 8;

struct Placed {
    std::size_t offset;
    int width;
    int height;
};

}  // namespace

std::string EmbedSource(const std::vector<EmbeddedPicture>& pictures) {
    // Lay the drawings out factor by factor, and note where each one went.
    std::vector<std::uint32_t> all;
    std::vector<std::vector<Placed>> placed(pictures.size());
    std::size_t factors = 0;
    for (const EmbeddedPicture& picture : pictures) {
        if (picture.drawings.empty()) {
            throw std::invalid_argument("no drawing for " + picture.function);
        }
        factors = std::max(factors, picture.drawings.size());
    }
    for (std::size_t factor = 0; factor < factors; ++factor) {
        for (std::size_t p = 0; p < pictures.size(); ++p) {
            if (factor >= pictures[p].drawings.size()) {
                continue;
            }
            const Image& drawing = pictures[p].drawings[factor];
            placed[p].push_back({all.size(), drawing.Width(), drawing.Height()});
            for (int y = 0; y < drawing.Height(); ++y) {
                for (int x = 0; x < drawing.Width(); ++x) {
                    const Rgba pixel = drawing.At(x, y);
                    all.push_back(static_cast<std::uint32_t>(pixel.r) << 16 | static_cast<std::uint32_t>(pixel.g) << 8 |
                                  pixel.b);
                }
            }
        }
    }

    std::string out =
        "// Made by resgen from the pictures' drawing code; do not edit.\n\n"
        "#include \"resources/Resources.h\"\n\n"
        "namespace tovrel::resources {\n\n"
        "namespace {\n\n"
        "constexpr std::uint32_t kPixels[] = {";
    for (std::size_t i = 0; i < all.size(); ++i) {
        out += i % kWordsPerLine == 0 ? "\n    " : " ";
        char number[16];
        std::snprintf(number, sizeof number, "0x%06x,", static_cast<unsigned>(all[i]));
        out += number;
    }
    out += "\n};\n\nconstexpr std::span<const std::uint32_t> kAll(kPixels);\n";
    for (std::size_t p = 0; p < pictures.size(); ++p) {
        out += "\nconstexpr Drawing k" + pictures[p].function + "[] = {";
        for (const Placed& at : placed[p]) {
            const std::size_t count = static_cast<std::size_t>(at.width) * static_cast<std::size_t>(at.height);
            out += "\n    {" + std::to_string(at.width) + ", " + std::to_string(at.height) + ", kAll.subspan(" +
                   std::to_string(at.offset) + ", " + std::to_string(count) + ")},";
        }
        out += "\n};\n";
    }
    out += "\n}  // namespace\n";
    for (const EmbeddedPicture& picture : pictures) {
        out += "\nstd::span<const Drawing> " + picture.function + "() { return k" + picture.function + "; }\n";
    }
    out += "\n}  // namespace tovrel::resources\n";
    return out;
}

}  // namespace resgen

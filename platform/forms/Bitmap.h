#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "Graphics.h"

namespace forms {

// A picture held as 0x00RRGGBB pixels, top row first, at scale factor 1, and
// the way to have the same picture at a larger whole factor.
class Bitmap {
public:
    // Draws the picture for a factor above 1, `factor` times as wide and as
    // high; an empty result means there is no drawing for that factor.
    using Drawing = std::function<Bitmap(int factor)>;

    Bitmap() = default;
    Bitmap(int width, int height, std::vector<Color> pixels, Drawing larger = {});

    // Decodes an uncompressed 24-bit Windows bitmap (.bmp file bytes) at the
    // start of `bytes`. Throws std::invalid_argument for anything else.
    // Embedded pictures link the same picture drawn for the factors 2, 3 and
    // on further into `bytes`: the reserved field of each file header gives
    // the distance to the next factor's file (resources/generator/
    // EmbedSource.h). Linked bytes are decoded only when their pixels are
    // asked for, at factor 1 or at a larger one, so they must outlive the
    // bitmap.
    static Bitmap FromBmp(std::span<const std::uint8_t> bytes);

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }
    Color Pixel(int x, int y) const { return Pixels()[static_cast<std::size_t>(y) * width_ + x]; }
    const std::vector<Color>& Pixels() const {
        if (!undecoded_.empty()) DecodePixels();
        return pixels_;
    }

    // The picture at a whole scale factor: as drawn for that factor where
    // there is such a drawing of the right size, else every pixel enlarged
    // into a square of factor x factor.
    Bitmap AtScale(int factor) const;

private:
    void DecodePixels() const;

    int width_ = 0;
    int height_ = 0;
    mutable std::vector<Color> pixels_;
    // Linked bytes whose pixels are decoded when first asked for.
    mutable std::span<const std::uint8_t> undecoded_;
    Drawing larger_;
};

}  // namespace forms

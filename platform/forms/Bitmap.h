#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Graphics.h"

namespace forms {

// A picture held as 0x00RRGGBB pixels, top row first.
class Bitmap {
public:
    Bitmap() = default;
    Bitmap(int width, int height, std::vector<Color> pixels);

    // Decodes an uncompressed 24-bit Windows bitmap (.bmp file bytes).
    // Throws std::invalid_argument for anything else.
    static Bitmap FromBmp(std::span<const std::uint8_t> bytes);

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }
    Color Pixel(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
    const std::vector<Color>& Pixels() const { return pixels_; }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<Color> pixels_;
};

}  // namespace forms

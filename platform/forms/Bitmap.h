#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "platform/forms/Graphics.h"

namespace forms {

// A picture held as 0x00RRGGBB pixels, top row first, at scale factor 1, and
// the way to have the same picture at a larger whole factor. Copies share
// their pixels, which never change.
class Bitmap {
public:
    // Draws the picture for a factor above 1, `factor` times as wide and as
    // high; an empty result means there is no drawing for that factor.
    using Drawing = std::function<Bitmap(int factor)>;

    Bitmap() = default;
    Bitmap(int width, int height, std::vector<Color> pixels, Drawing larger = {});

    // Pixels that outlive every copy of the bitmap, such as the program's
    // embedded pictures: painted from where they lie, never copied.
    static Bitmap View(int width, int height, std::span<const Color> pixels, Drawing larger = {});

    // Decodes an uncompressed 24-bit Windows bitmap (.bmp file bytes).
    // Throws std::invalid_argument for anything else.
    static Bitmap FromBmp(std::span<const std::uint8_t> bytes);

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }
    Color Pixel(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
    std::span<const Color> Pixels() const { return pixels_; }

    // The picture at a whole scale factor: as drawn for that factor where
    // there is such a drawing of the right size, else every pixel enlarged
    // into a square of factor x factor.
    Bitmap AtScale(int factor) const;

private:
    Bitmap(int width, int height, std::span<const Color> pixels, std::shared_ptr<const std::vector<Color>> owned,
           Drawing larger);

    int width_ = 0;
    int height_ = 0;
    std::span<const Color> pixels_;
    // The pixels when the bitmap holds them itself.
    std::shared_ptr<const std::vector<Color>> owned_;
    Drawing larger_;
};

}  // namespace forms

#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace resgen {

struct Rgba {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;
    bool operator==(const Rgba&) const = default;
};

// A picture with straight (not premultiplied) alpha, top row first, and the
// few painting operations the program's pictures are made of.
class Image {
public:
    // Where a shape covers a point, and the colour it has there; the point is
    // in pixel units with pixel (x, y) spanning [x, x + 1) x [y, y + 1).
    using Shader = std::function<bool(double x, double y, Rgba& color)>;

    // A shader of a picture's own units, for a picture drawn `scale` times as
    // large: the same shape, sampled as finely as the larger picture's pixels.
    static Shader Scaled(Shader shader, int scale);

    Image(int width, int height, Rgba fill);

    int Width() const { return width_; }
    int Height() const { return height_; }
    Rgba At(int x, int y) const { return pixels_[Index(x, y)]; }
    void Set(int x, int y, Rgba color) { pixels_[Index(x, y)] = color; }

    // Paints every pixel with the colour the shader gives at its centre.
    void Fill(const Shader& shader);

    // Paints a shape over the picture, its edges smoothed by sampling each
    // pixel several times.
    void Paint(const Shader& shader);

    // Letters a text in the built-in font; the glyphs' top row is at `top`.
    // At a scale above 1 each dot of the font is a square of scale x scale.
    void Text(int left, int top, std::string_view text, Rgba color, int scale = 1);

    // The picture laid over an opaque background colour.
    Image Flattened(Rgba background) const;

private:
    std::size_t Index(int x, int y) const { return static_cast<std::size_t>(y) * width_ + x; }
    void Blend(int x, int y, Rgba color, double coverage);

    int width_;
    int height_;
    std::vector<Rgba> pixels_;
};

}  // namespace resgen

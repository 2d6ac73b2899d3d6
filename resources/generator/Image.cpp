/*
 * Draws shapes and text into a pixel array and composes pixels with straight alpha. Fill and Text
 * overwrite pixels outright, while Paint and Flattened go through Blend, which weighs the new
 * colour against what is already there. Coordinates are not checked against the picture's size on
 * the way to the pixel array.
 */
#include "resources/generator/Image.h"

#include <cmath>

#include "platform/forms/BuiltinFont.h"
#include "platform/forms/Framebuffer.h"

namespace resgen {

namespace {

constexpr int kSamplesPerAxis = 4;
// A colour no text is drawn in, marking the pixels that the font left alone.
constexpr forms::Color kUntouched = 0xFF000000;

// The amount must lie in 0 to 1 for the result to fit a byte. The difference is taken as int, so
// it may be negative: from 200 to 100 by 0.25 gives 175.
std::uint8_t Mix(std::uint8_t from, std::uint8_t to, double amount) {
    return static_cast<std::uint8_t>(std::lround(from + (to - from) * amount));
}

}  // namespace

Image::Image(int width, int height, Rgba fill)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height, fill) {}

Image::Shader Image::Scaled(Shader shader, int scale) {
    if (scale == 1) {
        return shader;
    }
    // The closure owns its shader, so it may outlive the caller's. At scale 2 the centre of pixel
    // 5, at 5.5, is looked up at 2.75.
    return [shader = std::move(shader), scale](double x, double y, Rgba& color) {
        return shader(x / scale, y / scale, color);
    };
}

void Image::Fill(const Shader& shader) {
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            // The shader starts from the present colour, so a channel it does not set keeps its
            // value; when it returns false the pixel stays as it was.
            Rgba color = At(x, y);
            if (shader(x + 0.5, y + 0.5, color)) {
                Set(x, y, color);
            }
        }
    }
}

void Image::Paint(const Shader& shader) {
    constexpr int kSamples = kSamplesPerAxis * kSamplesPerAxis;
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            int hits = 0;
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSamplesPerAxis; ++sy) {
                for (int sx = 0; sx < kSamplesPerAxis; ++sx) {
                    Rgba color;
                    // Samples lie at the centres of a 4 x 4 grid, at 0.125, 0.375, 0.625 and 0.875
                    // of the pixel along each axis.
                    if (!shader(x + (sx + 0.5) / kSamplesPerAxis, y + (sy + 0.5) / kSamplesPerAxis, color)) {
                        continue;
                    }
                    ++hits;
                    r += color.r;
                    g += color.g;
                    b += color.b;
                    a += color.a;
                }
            }
            if (hits == 0) {
                continue;
            }
            // The mean is taken over the hits alone, so missed samples do not darken an edge; they
            // lower the coverage instead. With 4 hits of 16 the coverage is 0.25.
            const Rgba mean{
                static_cast<std::uint8_t>(std::lround(r / hits)), static_cast<std::uint8_t>(std::lround(g / hits)),
                static_cast<std::uint8_t>(std::lround(b / hits)), static_cast<std::uint8_t>(std::lround(a / hits))};
            Blend(x, y, mean, static_cast<double>(hits) / kSamples);
        }
    }
}

void Image::Text(int left, int top, std::string_view text, Rgba color, int scale) {
    forms::Framebuffer letters;
    letters.width = width_;
    letters.height = height_;
    letters.pixels.assign(pixels_.size(), kUntouched);
    const forms::Rect whole{0, 0, width_, height_};
    // The box begins one scaled top margin higher, which puts the glyphs' own top row at `top`.
    const forms::Rect box{left, top - forms::BuiltinFont::kTopMargin * scale,
                          forms::BuiltinFont::TextWidth(text) * scale,
                          (forms::BuiltinFont::kTopMargin + forms::BuiltinFont::kGlyphHeight) * scale};
    forms::BuiltinFont::Draw(letters, whole, box, text, 0, forms::Alignment::taLeftJustify, scale);
    // The letters' drawn colour does not matter, only that it differs from the marker. The given
    // colour replaces the pixel with its alpha, without blending.
    for (std::size_t i = 0; i < pixels_.size(); ++i) {
        if (letters.pixels[i] != kUntouched) {
            pixels_[i] = color;
        }
    }
}

Image Image::Flattened(Rgba background) const {
    Image flat(width_, height_, background);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            flat.Blend(x, y, At(x, y), 1.0);
        }
    }
    return flat;
}

void Image::Blend(int x, int y, Rgba color, double coverage) {
    // The new colour lies over the old one. Opaque colour at coverage 0.25 over an opaque pixel
    // gives alpha 1 and share 0.25; over a fully transparent pixel it gives alpha 0.25, stored as
    // 64, and share 1, so the hidden colour below does not bleed in.
    const Rgba under = At(x, y);
    const double top_alpha = color.a / 255.0 * coverage;
    const double under_alpha = under.a / 255.0;
    const double alpha = top_alpha + under_alpha * (1 - top_alpha);
    // Both layers are fully transparent here, and the division below would be by zero.
    if (alpha <= 0) {
        Set(x, y, Rgba{});
        return;
    }
    const double share = top_alpha / alpha;
    Set(x, y,
        Rgba{Mix(under.r, color.r, share), Mix(under.g, color.g, share), Mix(under.b, color.b, share),
             static_cast<std::uint8_t>(std::lround(alpha * 255))});
}

}  // namespace resgen

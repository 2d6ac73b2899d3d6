#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

namespace forms {

// 0x00RRGGBB.
using Color = std::uint32_t;

inline constexpr Color clBlack = 0x000000;
inline constexpr Color clSilver = 0xC0C0C0;
inline constexpr Color clWhite = 0xFFFFFF;
// The system colours, as a standard desktop scheme has them.
inline constexpr Color clWindowText = 0x000000;
inline constexpr Color clCaptionText = 0xFFFFFF;
inline constexpr Color clBtnFace = 0xF0F0F0;

// The largest whole scale factor a window gets. Every picture is drawn for
// each factor up to it, so a denser screen gets a smaller window, not
// enlarged pixels.
inline constexpr int kMaxScale = 3;

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    int Right() const { return x + width; }
    int Bottom() const { return y + height; }
    bool Empty() const { return width <= 0 || height <= 0; }
    bool Contains(int px, int py) const { return px >= x && py >= y && px < Right() && py < Bottom(); }
    Rect Intersect(const Rect& o) const {
        const int l = std::max(x, o.x), t = std::max(y, o.y);
        const int r = std::min(Right(), o.Right()), b = std::min(Bottom(), o.Bottom());
        return r > l && b > t ? Rect{l, t, r - l, b - t} : Rect{};
    }
    Rect Union(const Rect& o) const {
        if (Empty()) {
            return o;
        }
        if (o.Empty()) {
            return *this;
        }
        const int l = std::min(x, o.x), t = std::min(y, o.y);
        return {l, t, std::max(Right(), o.Right()) - l, std::max(Bottom(), o.Bottom()) - t};
    }
    // The same rectangle in device pixels, at a whole scale factor.
    Rect Scaled(int factor) const { return {x * factor, y * factor, width * factor, height * factor}; }
    bool operator==(const Rect&) const = default;
};

// A device pixel coordinate in units at a whole scale factor, rounded down,
// so that a pixel left of or above the window stays outside it.
inline int PixelToUnit(int pixel, int factor) {
    return pixel >= 0 ? pixel / factor : -((-pixel + factor - 1) / factor);
}

struct Font {
    std::string Name = "MS Sans Serif";
    int Height = 11;  // pixels
    forms::Color Color = clWindowText;
};

enum class Alignment { taLeftJustify, taCenter };

}  // namespace forms

#pragma once

#include <vector>

#include "platform/forms/Graphics.h"

namespace forms {

// The pixels of one window's client area, 0x00RRGGBB, top row first. The
// core paints into it; a backend only presents it.
struct Framebuffer {
    int width = 0;
    int height = 0;
    std::vector<Color> pixels;

    void Resize(int new_width, int new_height) {
        width = new_width;
        height = new_height;
        pixels.assign(static_cast<std::size_t>(width) * height, clBlack);
    }
    Color& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    Color At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    void Fill(const Rect& r, Color c);  // clipped to the buffer
};

}  // namespace forms

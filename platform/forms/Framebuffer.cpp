/*
 * Fills a rectangle row by row, first cut to the buffer so that no write falls outside it.
 */
#include "platform/forms/Framebuffer.h"

#include <algorithm>

namespace forms {

void Framebuffer::Fill(const Rect& r, Color c) {
    const Rect area = r.Intersect({0, 0, width, height});
    for (int y = area.y; y < area.Bottom(); ++y) {
        auto row = pixels.begin() + static_cast<std::ptrdiff_t>(y) * width;
        std::fill(row + area.x, row + area.Right(), c);
    }
}

}  // namespace forms

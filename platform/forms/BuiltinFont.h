#pragma once

// A small bitmap font built into the program: printable ASCII in 5 x 7
// glyphs. It draws text where no system font can be had, in the headless
// backend (so that tests see the same pixels on every machine), and it
// letters the generated pictures.

#include <cstdint>
#include <string_view>

#include "platform/forms/Framebuffer.h"
#include "platform/forms/Graphics.h"

namespace forms {

class BuiltinFont {
public:
    static constexpr int kGlyphWidth = 5;
    static constexpr int kGlyphHeight = 7;
    static constexpr int kAdvance = 6;    // glyph plus one column of space
    static constexpr int kTopMargin = 2;  // rows above the glyph in an 11-pixel line
    static constexpr int kLineHeight = 11;

    // The rows of a glyph, top first; bit 4 is the leftmost column. Bytes
    // without a glyph of their own (control and non-ASCII bytes) get a box.
    static const std::uint8_t* Glyph(unsigned char c);

    // The width in pixels of a text.
    static int TextWidth(std::string_view text);

    // Draws text at the top of `box`, aligned within its width, clipped to
    // `clip` and to the target; at a scale above 1 each dot of the font is a
    // square of scale x scale pixels.
    static void Draw(Framebuffer& target, const Rect& clip, const Rect& box, std::string_view text, Color color,
                     Alignment alignment, int scale = 1);
};

}  // namespace forms

#pragma once

#include <cstddef>
#include <cstdint>

namespace forms::x11 {

class FontFace;

// A glyph of a laid-out line. Lines hold their glyphs in visual order, from
// the left.
struct PlacedGlyph {
    FontFace* face = nullptr;
    unsigned index = 0;    // the glyph in its face
    std::int64_t x = 0;    // pixels from the line's start to the glyph's pen
    int rise = 0;          // pixels above the baseline
    std::size_t byte = 0;  // where its characters begin in the text
};

}  // namespace forms::x11

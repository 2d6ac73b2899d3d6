#pragma once

// Text in the fonts of the machine. The face for a font's name is chosen by
// name and width; a character it lacks comes from the best installed font
// that has it; right-to-left and complex scripts are shaped and ordered. A
// paint costs what the box can show, however long the text.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/forms/Framebuffer.h"
#include "platform/forms/Graphics.h"
#include "platform/forms/x11/FontCatalog.h"
#include "platform/forms/x11/PlacedGlyph.h"
#include "platform/forms/x11/TextShaper.h"

namespace forms::x11 {

class FreeTypeText {
public:
    // The libraries for shaping, opened when a text first needs them.
    explicit FreeTypeText(std::string harfbuzz = TextShaper::kHarfBuzz, std::string fribidi = TextShaper::kFriBidi);

    // Draws UTF-8 text with its ascent at the top of `box`, aligned within
    // the box's width, clipped to `clip`, the box and the target. Returns
    // false, having drawn nothing, when no font for `font` can be had.
    bool Draw(Framebuffer& target, const Rect& clip, const Rect& box, std::string_view text, const Font& font,
              Alignment alignment);

    // The face chosen for a font, or null when none can be had.
    FontFace* MainFace(const Font& font);
    // The line Draw would draw: its glyphs, in visual order from the left,
    // and its width in pixels. False when no font can be had.
    bool Layout(std::string_view text, const Font& font, std::vector<PlacedGlyph>& glyphs, std::int64_t& width);

private:
    FontCatalog::Family* FamilyFor(const Font& font);
    // Lays out the line into `glyphs` and returns its width. A plain line
    // may stop once its pen has passed `stop_at`.
    std::int64_t LayoutLine(std::string_view text, FontCatalog::Family& family, std::int64_t stop_at,
                            std::vector<PlacedGlyph>& glyphs);
    std::int64_t ShapeLine(std::string_view text, FontCatalog::Family& family, std::vector<PlacedGlyph>& glyphs);

    // The shaper refers to the catalog's faces, so it goes first.
    FontCatalog catalog_;
    TextShaper shaper_;
    // Kept between paints, so that painting allocates nothing new.
    std::vector<PlacedGlyph> line_;
    std::vector<LogicalChar> logical_;
};

}  // namespace forms::x11

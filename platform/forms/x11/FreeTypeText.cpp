#include "platform/forms/x11/FreeTypeText.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/forms/Utf8Reader.h"

namespace forms::x11 {

namespace {

constexpr int kMinPixelHeight = 1;
// A line is laid out no further than this many characters. No window shows
// a line that long at any scale, and it bounds a paint's cost whatever the
// length of the text: a caption of many megabytes costs no more than this.
constexpr std::size_t kMaxCodePoints = 2048;
constexpr std::int64_t kNoStop = std::numeric_limits<std::int64_t>::max();

}  // namespace

FreeTypeText::FreeTypeText(std::string harfbuzz, std::string fribidi)
    : shaper_(std::move(harfbuzz), std::move(fribidi)) {}

FontCatalog::Family* FreeTypeText::FamilyFor(const Font& font) {
    return catalog_.Find(font.Name, std::max(font.Height, kMinPixelHeight));
}

FontFace* FreeTypeText::MainFace(const Font& font) {
    FontCatalog::Family* family = FamilyFor(font);
    return family ? family->main : nullptr;
}

bool FreeTypeText::Layout(std::string_view text, const Font& font, std::vector<PlacedGlyph>& glyphs,
                          std::int64_t& width) {
    FontCatalog::Family* family = FamilyFor(font);
    if (!family) {
        return false;
    }
    width = LayoutLine(text, *family, kNoStop, glyphs);
    return true;
}

std::int64_t FreeTypeText::LayoutLine(std::string_view text, FontCatalog::Family& family, std::int64_t stop_at,
                                      std::vector<PlacedGlyph>& glyphs) {
    // Plain text goes glyph by glyph. The first character that needs
    // shaping sends the whole line to the shaper, when it can be had.
    glyphs.clear();
    Utf8Reader reader(text);
    std::int64_t pen = 0;
    for (std::size_t count = 0; count < kMaxCodePoints && pen < stop_at; ++count) {
        const std::size_t byte = reader.Offset();
        char32_t code_point = 0;
        if (!reader.Next(code_point)) {
            break;
        }
        if (TextShaper::NeedsShaping(code_point) && shaper_.Load()) {
            return ShapeLine(text, family, glyphs);
        }
        FontFace* face = catalog_.FaceFor(family, code_point);
        const unsigned index = face->GlyphIndex(code_point);
        glyphs.push_back({face, index, pen, 0, byte});
        pen += face->Render(index).advance;
    }
    return pen;
}

std::int64_t FreeTypeText::ShapeLine(std::string_view text, FontCatalog::Family& family,
                                     std::vector<PlacedGlyph>& glyphs) {
    glyphs.clear();
    logical_.clear();
    Utf8Reader reader(text);
    FontFace* previous = nullptr;
    while (logical_.size() < kMaxCodePoints) {
        const std::size_t byte = reader.Offset();
        char32_t code_point = 0;
        if (!reader.Next(code_point)) {
            break;
        }
        // A character the main face lacks stays in the face of the one
        // before when that face has it, so that a word and its marks are
        // shaped together.
        FontFace* face = family.main->Has(code_point) || !previous || !previous->Has(code_point)
                             ? catalog_.FaceFor(family, code_point)
                             : previous;
        logical_.push_back({code_point, face, byte});
        previous = face;
    }
    return shaper_.Shape(logical_, glyphs);
}

bool FreeTypeText::Draw(Framebuffer& target, const Rect& clip, const Rect& box, std::string_view text, const Font& font,
                        Alignment alignment) {
    FontCatalog::Family* family = FamilyFor(font);
    if (!family) {
        return false;
    }
    const Rect visible = clip.Intersect(box).Intersect(Rect{0, 0, target.width, target.height});
    if (visible.Empty()) {
        return true;
    }

    // Left-aligned text is laid out only as far as it can be seen; a glyph
    // reaches left of its pen by less than the font's height.
    const bool centred = alignment == Alignment::taCenter;
    const int height = std::max(font.Height, kMinPixelHeight);
    const std::int64_t stop_at = centred ? kNoStop : std::int64_t{visible.Right()} - box.x + height;
    const std::int64_t width = LayoutLine(text, *family, stop_at, line_);

    std::int64_t start = box.x;
    if (centred) {
        start += (std::int64_t{box.width} - width) / 2;
    }
    const int baseline = box.y + family->main->Ascent();
    for (const PlacedGlyph& placed : line_) {
        const FontFace::Glyph& glyph = placed.face->Render(placed.index);
        const std::int64_t left = start + placed.x + glyph.left;
        if (left >= visible.Right() || left + glyph.width <= visible.x) {
            continue;
        }
        const int origin_x = static_cast<int>(left);
        const int origin_y = baseline - glyph.top - placed.rise;
        const Rect area = Rect{origin_x, origin_y, glyph.width, glyph.rows}.Intersect(visible);
        for (int y = area.y; y < area.Bottom(); ++y) {
            const std::uint8_t* ink = glyph.ink.data() + static_cast<std::size_t>(y - origin_y) * glyph.width;
            for (int x = area.x; x < area.Right(); ++x) {
                if (ink[x - origin_x]) {
                    target.At(x, y) = font.Color;
                }
            }
        }
    }
    return true;
}

}  // namespace forms::x11

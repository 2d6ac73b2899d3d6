/*
 * Opens a font face at one pixel height and turns its glyphs into ink masks of one byte per pixel.
 * Open hands out an object only once the face has a size, which rendering depends on. A character
 * goes through GlyphIndex, and the index it gives goes to Render. Render copies each result out of
 * the face's single glyph slot, because the next load overwrites that slot. The FreeType library
 * must outlive the object.
 */
#include "platform/forms/x11/FontFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>

namespace forms::x11 {

namespace {

constexpr int kGrayInkThreshold = 128;  // for embedded grey bitmaps a face may bring
constexpr int kFixed26Dot6One = 64;
// FreeType takes pixel sizes as 16-bit values.
constexpr int kMaxPixelHeight = 0xFFFF;

// Rounds 26.6 fixed point to whole pixels: 96 (1.5 pixels) gives 128 / 64 = 2, while 95 gives 1.
int Round26Dot6(long value) { return static_cast<int>((value + kFixed26Dot6One / 2) / kFixed26Dot6One); }

// Picks the fixed size nearest to `height` in a face that has no outlines.
bool SelectNearestStrike(FT_Face face, int height) {
    if (face->num_fixed_sizes <= 0) {
        return false;
    }
    int best = 0;
    for (int i = 1; i < face->num_fixed_sizes; ++i) {
        // Strictly nearer, so the strike listed first wins a tie: for height 14 among 12 and 16 it
        // stays with 12.
        if (std::abs(face->available_sizes[i].height - height) <
            std::abs(face->available_sizes[best].height - height)) {
            best = i;
        }
    }
    return FT_Select_Size(face, best) == 0;
}

}  // namespace

std::unique_ptr<FontFace> FontFace::Open(FT_Library library, const char* file, int index, int height) {
    if (height < 1 || height > kMaxPixelHeight) {
        return nullptr;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(library, file, index, &face) != 0) {
        return nullptr;
    }
    const bool sized = FT_IS_SCALABLE(face) ? FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(height)) == 0
                                            : SelectNearestStrike(face, height);
    // No FontFace owns the face yet, so it has to be released here.
    if (!sized) {
        FT_Done_Face(face);
        return nullptr;
    }
    return std::unique_ptr<FontFace>(new FontFace(face, Round26Dot6(face->size->metrics.ascender)));
}

FontFace::~FontFace() { FT_Done_Face(face_); }

unsigned FontFace::GlyphIndex(char32_t code_point) const { return FT_Get_Char_Index(face_, code_point); }

const FontFace::Glyph& FontFace::Render(unsigned glyph_index) {
    if (const auto found = glyphs_.find(glyph_index); found != glyphs_.end()) {
        return found->second;
    }
    // The entry is made before loading, so a glyph that fails stays cached as empty and is not
    // tried again. References to map elements survive later insertions.
    Glyph& glyph = glyphs_[glyph_index];
    if (FT_Load_Glyph(face_, glyph_index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) {
        return glyph;
    }
    const FT_GlyphSlot slot = face_->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) {
        return glyph;
    }

    const FT_Bitmap& bitmap = slot->bitmap;
    glyph.advance = Round26Dot6(slot->advance.x);
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.width = static_cast<int>(bitmap.width);
    glyph.rows = static_cast<int>(bitmap.rows);
    glyph.ink.assign(static_cast<std::size_t>(glyph.width) * glyph.rows, 0);
    const int pitch = bitmap.pitch;
    for (int row = 0; row < glyph.rows; ++row) {
        // A negative pitch is read as rows stored bottom first: of 3 rows, row 0 starts at 2 *
        // -pitch.
        const unsigned char* line = pitch >= 0
                                        ? bitmap.buffer + static_cast<std::ptrdiff_t>(row) * pitch
                                        : bitmap.buffer + static_cast<std::ptrdiff_t>(glyph.rows - 1 - row) * -pitch;
        for (int col = 0; col < glyph.width; ++col) {
            bool ink = false;
            if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
                // Eight pixels to a byte, leftmost in the highest bit: column 10 tests 0x20 in
                // byte 1.
                ink = (line[col >> 3] & (0x80 >> (col & 7))) != 0;
            } else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
                ink = line[col] >= kGrayInkThreshold;
            }
            glyph.ink[static_cast<std::size_t>(row) * glyph.width + col] = ink ? 1 : 0;
        }
    }
    return glyph;
}

}  // namespace forms::x11

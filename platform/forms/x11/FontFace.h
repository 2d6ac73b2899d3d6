#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace forms::x11 {

// One font file's face at one pixel height, with the glyphs it has rendered
// so far: one bit per pixel and hinted, crisp as the bitmap fonts of old
// desktops look.
class FontFace {
public:
    struct Glyph {
        int left = 0;  // from the pen to the bitmap's first column
        int top = 0;   // from the baseline up to the bitmap's first row
        int width = 0;
        int rows = 0;
        int advance = 0;                // whole pixels
        std::vector<std::uint8_t> ink;  // one byte per pixel, row by row
    };

    // Null when FreeType cannot open the face or set it to that height.
    static std::unique_ptr<FontFace> Open(FT_LibraryRec_* library, const char* file, int index, int height);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    FT_FaceRec_* Handle() const { return face_; }
    // Pixels from the top of a line to its baseline.
    int Ascent() const { return ascent_; }
    // The glyph of a character, or 0 (the missing-glyph box) when the face
    // has none.
    unsigned GlyphIndex(char32_t code_point) const;
    bool Has(char32_t code_point) const { return GlyphIndex(code_point) != 0; }
    // A glyph that cannot be rendered is empty, with no advance.
    const Glyph& Render(unsigned glyph_index);

private:
    FontFace(FT_FaceRec_* face, int ascent) : face_(face), ascent_(ascent) {}

    FT_FaceRec_* face_;
    int ascent_;
    std::unordered_map<unsigned, Glyph> glyphs_;
};

}  // namespace forms::x11

#pragma once

// Text in the fonts of the machine: fontconfig picks the installed font that
// best matches a font's name at its pixel size, FreeType renders its glyphs
// in one bit per pixel, crisp as the bitmap fonts of old desktops look.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/forms/Framebuffer.h"
#include "platform/forms/Graphics.h"

struct FT_LibraryRec_;
struct FT_FaceRec_;
struct _FcConfig;

namespace forms::x11 {

// The code points of UTF-8 text; a byte that does not begin a valid sequence
// stands for U+FFFD.
std::u32string DecodeUtf8(std::string_view text);

class FreeTypeText {
public:
    FreeTypeText();
    ~FreeTypeText();
    FreeTypeText(const FreeTypeText&) = delete;
    FreeTypeText& operator=(const FreeTypeText&) = delete;

    // Draws UTF-8 text with its ascent at the top of `box`, aligned within
    // the box's width, clipped to `clip`, the box and the target. Returns
    // false, having drawn nothing, when no font for `font` can be had.
    bool Draw(Framebuffer& target, const Rect& clip, const Rect& box, std::string_view text, const Font& font,
              Alignment alignment);

private:
    struct Glyph {
        int left = 0;  // from the pen to the bitmap's first column
        int top = 0;   // from the baseline up to the bitmap's first row
        int width = 0;
        int rows = 0;
        int advance = 0;                // whole pixels
        std::vector<std::uint8_t> ink;  // one byte per pixel, row by row
    };
    struct Face {
        FT_FaceRec_* face = nullptr;
        int ascent = 0;
        std::unordered_map<char32_t, Glyph> glyphs;
    };

    bool EnsureLibrary();
    // The face for a name and pixel height, or null when none can be opened.
    Face* FaceFor(const std::string& name, int height);
    const Glyph& GlyphFor(Face& face, char32_t code_point);

    bool library_tried_ = false;
    FT_LibraryRec_* library_ = nullptr;
    // Our own small fontconfig configuration, or null for the system's.
    _FcConfig* font_config_ = nullptr;
    // A failed match is remembered too (as null), so it is tried only once.
    std::map<std::pair<std::string, int>, std::unique_ptr<Face>> faces_;
};

}  // namespace forms::x11

#pragma once

// Shaping and ordering for the scripts that need them: HarfBuzz joins and
// positions the glyphs of a run, FriBidi orders right-to-left runs. Both are
// opened only when a text first needs them, so that plain texts start and
// draw without them, and a machine without them still draws every text,
// unshaped and left to right.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/forms/x11/PlacedGlyph.h"

namespace forms::x11 {

// A character of a line, in the order it was written, with the face that
// draws it.
struct LogicalChar {
    char32_t code_point = 0;
    FontFace* face = nullptr;
    std::size_t byte = 0;  // where it begins in the text
};

class TextShaper {
public:
    static constexpr char kHarfBuzz[] = "libharfbuzz.so.0";
    static constexpr char kFriBidi[] = "libfribidi.so.0";

    explicit TextShaper(std::string harfbuzz = kHarfBuzz, std::string fribidi = kFriBidi);
    ~TextShaper();
    TextShaper(const TextShaper&) = delete;
    TextShaper& operator=(const TextShaper&) = delete;

    // False for the characters that simply follow each other from left to
    // right, one glyph each: Latin, Greek, Cyrillic, the CJK scripts, most
    // symbols. True for right-to-left and complex scripts, combining marks,
    // and invisible formatting characters.
    static bool NeedsShaping(char32_t code_point);

    // Opens both libraries on the first call; false when either, or one of
    // the functions used, is missing.
    bool Load();

    // Appends the glyphs of a line, given in logical order, in visual order
    // from the left, and returns its width in pixels. Only after Load().
    std::int64_t Shape(const std::vector<LogicalChar>& line, std::vector<PlacedGlyph>& glyphs);

private:
    struct Api;

    std::string harfbuzz_file_;
    std::string fribidi_file_;
    bool tried_ = false;
    std::unique_ptr<Api> api_;
};

}  // namespace forms::x11

// Dates of other scripts: characters the chosen face lacks come from a font
// that has them.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/forms/x11/FontFace.h"
#include "platform/forms/x11/FreeTypeText.h"
#include "platform/forms/x11/Utf8Reader.h"

namespace forms::x11 {
namespace {

constexpr Color kPaper = 0x123456;
constexpr Color kInk = 0xFFFFFF;
// What ja_JP's date format gives for the 15th of December 2026.
const std::string kJapaneseDate = "2026年12月15日";

struct Line {
    std::vector<PlacedGlyph> glyphs;
    std::int64_t width = 0;
};

Line LayOut(FreeTypeText& text, const std::string& line) {
    Line laid_out;
    EXPECT_TRUE(text.Layout(line, Font{}, laid_out.glyphs, laid_out.width)) << "no font on this machine";
    return laid_out;
}

char32_t CodePointAt(const std::string& text, std::size_t byte) {
    Utf8Reader reader(std::string_view(text).substr(byte));
    char32_t code_point = 0;
    reader.Next(code_point);
    return code_point;
}

Framebuffer Picture(FreeTypeText& text, const std::string& line, int width) {
    Font font;
    font.Color = kInk;
    Framebuffer target;
    target.Resize(width, 2 * font.Height);
    const Rect all{0, 0, target.width, target.height};
    target.Fill(all, kPaper);
    text.Draw(target, all, all, line, font, Alignment::taLeftJustify);
    return target;
}

int InkInColumns(const Framebuffer& picture, std::int64_t from, std::int64_t to) {
    int ink = 0;
    for (int y = 0; y < picture.height; ++y)
        for (auto x = static_cast<int>(from); x < to && x < picture.width; ++x) ink += picture.At(x, y) == kInk;
    return ink;
}

TEST(FallbackTest, CharactersTheFaceLacksComeFromAFontThatHasThem) {
    FreeTypeText text;
    const FontFace* main = text.MainFace(Font{});
    ASSERT_NE(main, nullptr);
    ASSERT_FALSE(main->Has(U'年')) << "the chosen face has the ideographs itself; nothing to fall back for";

    const Line line = LayOut(text, kJapaneseDate);
    ASSERT_EQ(line.glyphs.size(), 11u);
    const Framebuffer picture = Picture(text, kJapaneseDate, static_cast<int>(line.width) + 8);
    for (std::size_t i = 0; i < line.glyphs.size(); ++i) {
        const PlacedGlyph& glyph = line.glyphs[i];
        const char32_t code_point = CodePointAt(kJapaneseDate, glyph.byte);
        // Glyph 0 is the missing-glyph box.
        EXPECT_NE(glyph.index, 0u) << "character " << i;
        EXPECT_EQ(glyph.face == main, code_point < 0x80) << "character " << i;
        const std::int64_t next = i + 1 < line.glyphs.size() ? line.glyphs[i + 1].x : line.width;
        EXPECT_LT(glyph.x, next) << "character " << i;
        EXPECT_GT(InkInColumns(picture, glyph.x, next), 0) << "character " << i << " left no ink";
    }
}

}  // namespace
}  // namespace forms::x11

// Dates of other scripts: characters the chosen face lacks come from a font
// that has them, Arabic is joined and runs right to left, and the shaping
// libraries are opened only for the texts that need them.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/forms/Utf8Reader.h"
#include "platform/forms/x11/FontFace.h"
#include "platform/forms/x11/FreeTypeText.h"

namespace forms::x11 {
namespace {

constexpr Color kPaper = 0x123456;
constexpr Color kInk = 0xFFFFFF;
// What ja_JP's and ar_SA's date formats give for the 15th of December 2026.
const std::string kJapaneseDate = "2026年12月15日";
const std::string kArabicDate = "الثلاثاء 15 ديسمبر 2026";
const std::string kArabicMonth = "ديسمبر";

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
    for (int y = 0; y < picture.height; ++y) {
        for (auto x = static_cast<int>(from); x < to && x < picture.width; ++x) {
            ink += picture.At(x, y) == kInk;
        }
    }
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

TEST(ShapingTest, ArabicLettersAreJoinedAndRunRightToLeft) {
    FreeTypeText text;
    const Line line = LayOut(text, kArabicDate);
    ASSERT_FALSE(line.glyphs.empty());
    const std::size_t month = kArabicDate.find(kArabicMonth);
    const std::size_t year = kArabicDate.rfind("2026");
    std::vector<std::size_t> month_bytes;
    std::vector<std::size_t> year_bytes;
    std::int64_t weekday_x = -1;
    std::int64_t year_x = -1;
    int letters = 0;
    int joined = 0;
    for (std::size_t i = 0; i < line.glyphs.size(); ++i) {
        const PlacedGlyph& glyph = line.glyphs[i];
        EXPECT_NE(glyph.index, 0u) << "glyph " << i;
        if (i > 0) {
            EXPECT_GE(glyph.x, line.glyphs[i - 1].x) << "glyph " << i;
        }
        if (glyph.byte == 0) {
            weekday_x = glyph.x;
        }
        if (glyph.byte == year) {
            year_x = glyph.x;
        }
        if (glyph.byte >= month && glyph.byte < month + kArabicMonth.size()) {
            month_bytes.push_back(glyph.byte);
            ++letters;
            joined += glyph.index != glyph.face->GlyphIndex(CodePointAt(kArabicDate, glyph.byte));
        }
        if (glyph.byte >= year) {
            year_bytes.push_back(glyph.byte);
        }
    }
    // The weekday, first in the text, stands right of the year, last in it.
    EXPECT_GT(weekday_x, year_x);
    // A word's letters go from right to left, a number's digits from left
    // to right.
    EXPECT_TRUE(std::is_sorted(month_bytes.rbegin(), month_bytes.rend()));
    EXPECT_EQ(std::adjacent_find(month_bytes.begin(), month_bytes.end()), month_bytes.end());
    EXPECT_TRUE(std::is_sorted(year_bytes.begin(), year_bytes.end()));
    EXPECT_EQ(year_bytes.size(), 4u);
    // Joined letters take the glyphs of their initial, medial and final
    // forms rather than the character's own.
    EXPECT_GT(2 * joined, letters) << joined << " of " << letters << " letters joined";
}

TEST(ShapingTest, WithoutTheLibrariesTextIsDrawnUnshapedLeftToRight) {
    FreeTypeText shaped;
    FreeTypeText unshaped("libharfbuzz-not-here.so.0", "libfribidi-not-here.so.0");
    const Line line = LayOut(unshaped, kArabicDate);
    ASSERT_FALSE(line.glyphs.empty());
    for (std::size_t i = 0; i < line.glyphs.size(); ++i) {
        const PlacedGlyph& glyph = line.glyphs[i];
        EXPECT_NE(glyph.index, 0u) << "glyph " << i;
        EXPECT_EQ(glyph.index, glyph.face->GlyphIndex(CodePointAt(kArabicDate, glyph.byte))) << "glyph " << i;
        if (i > 0) {
            EXPECT_GT(glyph.byte, line.glyphs[i - 1].byte) << "glyph " << i;
        }
    }
    const int width = static_cast<int>(line.width) + 8;
    EXPECT_NE(Picture(shaped, kArabicDate, width).pixels, Picture(unshaped, kArabicDate, width).pixels);
}

bool IsLoaded(const char* library) {
    void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    if (handle) {
        dlclose(handle);
    }
    return handle != nullptr;
}

// Plain dates and dates that only need another font start without HarfBuzz
// and FriBidi. Each text is drawn in a fresh process of its own, so that no
// other test has loaded them before.
TEST(ShapingTest, OnlyTextsThatNeedShapingOpenTheLibraries) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const std::string& text;
        int loaded;  // 1 for HarfBuzz, plus 2 for FriBidi
    };
    const std::string plain = "12/15/2026";
    const Case cases[] = {{plain, 0}, {kJapaneseDate, 0}, {kArabicDate, 3}};
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                int loaded = 0;
                {
                    FreeTypeText text;
                    Picture(text, c.text, 200);
                    loaded = (IsLoaded(TextShaper::kHarfBuzz) ? 1 : 0) + (IsLoaded(TextShaper::kFriBidi) ? 2 : 0);
                }
                std::exit(loaded);
            },
            testing::ExitedWithCode(c.loaded), "")
            << c.text;
    }
}

}  // namespace
}  // namespace forms::x11

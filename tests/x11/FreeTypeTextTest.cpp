#include "platform/forms/x11/FontFace.h"
#include "platform/forms/x11/FreeTypeText.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace forms::x11 {
namespace {

constexpr Color kPaper = 0x123456;
constexpr Color kInk = 0xFFFFFF;

// Text drawn in the machine's best match for the form font.
class FreeTypeTextTest : public testing::Test {
protected:
    static constexpr int kSize = 60;

    void SetUp() override {
        target_.Resize(kSize, kSize);
        target_.Fill({0, 0, kSize, kSize}, kPaper);
    }

    bool Draw(const Rect& clip, const Rect& box, std::string_view text, Alignment alignment) {
        Font font;
        font.Color = kInk;
        return text_.Draw(target_, clip, box, text, font, alignment);
    }

    // The smallest rectangle around every inked pixel.
    Rect InkBounds() const {
        Rect bounds;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                if (target_.At(x, y) == kInk) {
                    bounds = bounds.Union({x, y, 1, 1});
                }
            }
        }
        return bounds;
    }

    FreeTypeText text_;
    Framebuffer target_;
};

TEST_F(FreeTypeTextTest, InkStaysInsideClipBoxAndTarget) {
    struct Case {
        Rect clip;
        Rect box;
    };
    const Case cases[] = {
        {{0, 0, kSize, kSize}, {5, 5, 50, 13}},     // the whole box
        {{10, 0, 8, kSize}, {5, 5, 50, 13}},        // a narrow clip through the text
        {{0, 0, kSize, kSize}, {5, 5, 12, 6}},      // a box smaller than the text
        {{0, 0, kSize, kSize}, {40, 50, 50, 13}},   // a box over the target's corner
        {{0, 0, kSize, kSize}, {-20, -4, 50, 13}},  // a box over the target's origin
    };
    // Plain, from a fallback font, and shaped right to left.
    const char* const texts[] = {"Wg0123456789", "2026年12月15日", "الثلاثاء 15"};
    for (const char* text : texts) {
        for (const Case& c : cases) {
            SetUp();
            ASSERT_TRUE(Draw(c.clip, c.box, text, Alignment::taLeftJustify)) << "no font on this machine";
            const Rect ink = InkBounds();
            const Rect allowed = c.clip.Intersect(c.box).Intersect({0, 0, kSize, kSize});
            EXPECT_EQ(ink.Intersect(allowed), ink) << text << ", box at " << c.box.x << "," << c.box.y;
        }
    }
}

TEST_F(FreeTypeTextTest, ElevenPixelDigitsSitInsideAThirteenPixelLine) {
    const Rect box{0, 20, kSize, 13};
    ASSERT_TRUE(Draw({0, 0, kSize, kSize}, box, "08.12.24", Alignment::taLeftJustify));
    const Rect ink = InkBounds();
    ASSERT_FALSE(ink.Empty());
    EXPECT_GE(ink.y, box.y);
    EXPECT_LE(ink.Bottom(), box.Bottom());
    EXPECT_LE(ink.x, box.x + 1);
}

TEST_F(FreeTypeTextTest, CentredTextHasBalancedMargins) {
    const Rect box{0, 0, kSize, 13};
    ASSERT_TRUE(Draw(box, box, "HIH", Alignment::taCenter));
    const Rect ink = InkBounds();
    ASSERT_FALSE(ink.Empty());
    const int left_margin = ink.x - box.x;
    const int right_margin = box.Right() - ink.Right();
    EXPECT_LE(std::abs(left_margin - right_margin), 2) << left_margin << " vs " << right_margin;
}

// The short date of the most common locale, and the German one, drawn in
// the form's date label (54 x 13 pixels at 11 pixels high) at each whole
// scale: the label is cut nowhere.
TEST(ShortDateTest, TenCharacterDatesFitTheLabelAtEveryWholeScale) {
    struct Case {
        int height;
        Rect label;
    };
    const Case cases[] = {{11, {0, 0, 54, 13}}, {22, {0, 0, 108, 26}}, {33, {0, 0, 162, 39}}, {44, {0, 0, 216, 52}}};
    const char* const dates[] = {"12/15/2026", "15.12.2026"};
    FreeTypeText text;
    for (const Case& c : cases) {
        Font font;
        font.Height = c.height;
        font.Color = kInk;
        for (const char* date : dates) {
            std::vector<PlacedGlyph> glyphs;
            std::int64_t width = 0;
            ASSERT_TRUE(text.Layout(date, font, glyphs, width));
            EXPECT_LE(width, c.label.width) << date << " at " << c.height << " pixels";

            // With room to spare the date makes the same picture as in the
            // label: nothing was cut.
            Rect roomy = c.label;
            roomy.width *= 3;
            Framebuffer in_label;
            Framebuffer with_room;
            for (Framebuffer* target : {&in_label, &with_room}) {
                target->Resize(roomy.width, roomy.height);
                target->Fill(roomy, kPaper);
            }
            text.Draw(in_label, roomy, c.label, date, font, Alignment::taLeftJustify);
            text.Draw(with_room, roomy, roomy, date, font, Alignment::taLeftJustify);
            EXPECT_NE(std::count(in_label.pixels.begin(), in_label.pixels.end(), kInk), 0);
            EXPECT_EQ(in_label.pixels, with_room.pixels) << date << " at " << c.height << " pixels";
        }
    }
}

TEST(ShortDateTest, AFontNamedOutrightIsTakenThoughItIsWider) {
    FreeTypeText text;
    Font font;
    font.Name = "DejaVu Sans";
    const FontFace* face = text.MainFace(font);
    ASSERT_NE(face, nullptr);
    EXPECT_STREQ(face->Handle()->family_name, "DejaVu Sans");
}

}  // namespace
}  // namespace forms::x11

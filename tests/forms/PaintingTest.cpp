#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "platform/forms/Label.h"
#include "platform/forms/Panel.h"
#include "platform/forms/Picture.h"
#include "platform/forms/Timer.h"
#include "tests/forms/HeadlessApp.h"

namespace forms::testing {
namespace {

constexpr Color kForm = 0x000080;
constexpr Color kKey = 0x00FF00;
constexpr Color kRed = 0xFF0000;
constexpr Color kWhite = 0xFFFFFF;
constexpr Color kGrey = 0x808080;
constexpr Color kPanel = 0x404040;
constexpr Color kText = 0xFFFF00;

// One row of presented pixels as letters, so that a case reads as a picture.
std::string Row(const Framebuffer& fb, int y, int x0, int x1) {
    static const std::map<Color, char> kLetters{{kForm, '.'}, {kKey, 'k'},   {kRed, 'r'}, {kWhite, 'w'},
                                                {kGrey, 'g'}, {kPanel, 'p'}, {kText, 't'}};
    std::string row;
    for (int x = x0; x < x1; ++x) {
        const auto it = kLetters.find(fb.At(x, y));
        row += it == kLetters.end() ? '?' : it->second;
    }
    return row;
}

// Runs the form to its first paint and returns what the main window shows.
Framebuffer Shown(HeadlessApp& h) {
    h.RunScript();
    return h.backend->MainPixels();
}

// A 3 x 2 picture whose bottom-left pixel is the key colour:
//   k r k
//   k w r
Bitmap Keyed() { return Bitmap(3, 2, {kKey, kRed, kKey, kKey, kWhite, kRed}); }

TEST(Painting, ColourKeyTransparency) {
    struct Case {
        bool transparent;
        std::string row0, row1;
    };
    for (const Case& c : {Case{true, ".gr.g", ".gwr."}, Case{false, ".krkg", ".kwr."}}) {
        HeadlessApp h;
        Form* form = h.MainForm(5, 2, kForm);
        // A grey control beneath shows through the left-out pixels.
        auto* under = form->Add<Picture>();
        under->SetBounds(1, 0, 1, 2);
        under->SetPicture(Solid(1, 2, kGrey));
        auto* grey_right = form->Add<Picture>();
        grey_right->SetBounds(4, 0, 1, 1);
        grey_right->SetPicture(Solid(1, 1, kGrey));
        auto* picture = form->Add<Picture>();
        picture->SetBounds(1, 0, 3, 2);
        picture->Transparent = c.transparent;
        picture->SetPicture(Keyed());
        const Framebuffer fb = Shown(h);
        EXPECT_EQ(Row(fb, 0, 0, 5), c.row0) << "transparent " << c.transparent;
        EXPECT_EQ(Row(fb, 1, 0, 5), c.row1) << "transparent " << c.transparent;
    }
}

TEST(Painting, PictureSmallerThanItsControlLeavesTheRestClear) {
    HeadlessApp h;
    Form* form = h.MainForm(6, 3, kForm);
    auto* back = form->Add<Picture>();
    back->SetBounds(0, 0, 6, 1);
    back->SetPicture(Solid(6, 1, kGrey));
    auto* picture = form->Add<Picture>();
    picture->SetBounds(1, 0, 5, 3);
    picture->SetPicture(Keyed());
    const Framebuffer fb = Shown(h);
    EXPECT_EQ(Row(fb, 0, 0, 6), "gkrkgg");
    EXPECT_EQ(Row(fb, 1, 0, 6), ".kwr..");
    EXPECT_EQ(Row(fb, 2, 0, 6), "......");
}

TEST(Painting, AutoSizeTakesThePicturesSize) {
    HeadlessApp h;
    Form* form = h.MainForm(4, 4, kForm);
    auto* picture = form->Add<Picture>();
    picture->SetBounds(0, 0, 1, 1);
    picture->AutoSize = true;
    picture->SetPicture(Keyed());
    EXPECT_EQ(picture->Bounds(), (Rect{0, 0, 3, 2}));
}

TEST(Painting, LaterControlsOverEarlierOnesAndPanelsOverAll) {
    HeadlessApp h;
    Form* form = h.MainForm(6, 1, kForm);
    auto* panel = form->Add<Panel>();
    panel->SetBounds(3, 0, 2, 1);
    panel->Color = kPanel;
    auto* first = form->Add<Picture>();
    first->SetBounds(0, 0, 4, 1);
    first->SetPicture(Solid(4, 1, kRed));
    auto* second = form->Add<Picture>();
    second->SetBounds(2, 0, 4, 1);
    second->SetPicture(Solid(4, 1, kWhite));
    EXPECT_EQ(Row(Shown(h), 0, 0, 6), "rrwppw");
}

// The text's columns in a label of width 40 on row 4 (the middle of the
// built-in font's glyphs), and the label's empty parts.
TEST(Painting, TextAlignmentAndBackground) {
    struct Case {
        Alignment alignment;
        bool transparent;
        int first_text_column;
        char background;
    };
    const std::string caption = "HH";  // 11 pixels wide in the built-in font
    for (const Case& c : {Case{Alignment::taLeftJustify, true, 0, 'g'}, Case{Alignment::taLeftJustify, false, 0, 'r'},
                          Case{Alignment::taCenter, true, 14, 'g'}, Case{Alignment::taCenter, false, 14, 'r'}}) {
        HeadlessApp h;
        Form* form = h.MainForm(40, 13, kForm);
        auto* back = form->Add<Picture>();
        back->SetBounds(0, 0, 40, 13);
        back->SetPicture(Solid(40, 13, kGrey));
        auto* label = form->Add<Label>();
        label->SetBounds(0, 0, 40, 13);
        label->Alignment = c.alignment;
        label->Transparent = c.transparent;
        label->Color = kRed;
        label->Font.Color = kText;
        label->Caption = caption;
        const Framebuffer fb = Shown(h);
        const std::string row = Row(fb, 5, 0, 40);
        const std::string context = "centred " + std::to_string(c.alignment == Alignment::taCenter) + " transparent " +
                                    std::to_string(c.transparent) + ": " + row;
        EXPECT_EQ(row.find('t'), static_cast<std::size_t>(c.first_text_column)) << context;
        EXPECT_EQ(row.rfind('t'), static_cast<std::size_t>(c.first_text_column + 10)) << context;
        EXPECT_EQ(row.back(), c.background) << context;
        EXPECT_EQ(Row(fb, 0, 0, 40), std::string(40, c.background)) << context;
    }
}

// A child moving right through its panel is cut off at the panel's right
// edge, and the panel repaints where the child was.
TEST(Painting, PanelClipsItsMovingChild) {
    HeadlessApp h;
    Form* form = h.MainForm(16, 1, kForm);
    auto* panel = form->Add<Panel>();
    panel->SetBounds(3, 0, 10, 1);
    panel->Color = kPanel;
    auto* child = panel->Add<Picture>();
    child->SetBounds(0, 0, 6, 1);
    child->SetPicture(Solid(6, 1, kWhite));
    Timer* timer = form->AddTimer();
    timer->Interval = 100;
    timer->OnTimer = [child] { child->Left = child->Left + 3; };
    const std::vector<std::string> rows{
        "...wwwwwwpppp...", "...pppwwwwwwp...", "...ppppppwwww...", "...pppppppppw...", "...pppppppppp...",
    };
    for (std::size_t tick = 0; tick < rows.size(); ++tick) {
        h.backend->AdvanceTo(static_cast<std::int64_t>(tick) * 100);
        h.backend->Then(
            [&, tick] { EXPECT_EQ(Row(h.backend->MainPixels(), 0, 0, 16), rows[tick]) << "tick " << tick; });
    }
    h.RunScript();
}

// At factor 2 the window has twice the pixels each way, places stay in
// units, a picture shows the drawing made for that factor rather than its
// pixels enlarged (with the key colour of that drawing), and text is drawn
// at twice its height.
TEST(Painting, AtFactorTwo) {
    HeadlessApp h;
    h.backend->SetScale(2);
    Form* form = h.MainForm(14, 13, kForm);
    auto* picture = form->Add<Picture>();
    picture->SetBounds(1, 0, 1, 1);
    picture->Transparent = true;
    picture->SetPicture(Bitmap(1, 1, {kWhite}, [](int factor) {
        return factor == 2 ? Bitmap(2, 2, {kWhite, kRed, kKey, kKey}) : Bitmap();
    }));
    auto* label = form->Add<Label>();
    label->SetBounds(1, 1, 13, 12);
    label->Transparent = true;
    label->Font.Color = kText;
    label->Caption = "H";
    const Framebuffer fb = Shown(h);
    ASSERT_EQ(fb.width, 28);
    ASSERT_EQ(fb.height, 26);
    EXPECT_EQ(Row(fb, 0, 0, 6), "..wr..");
    EXPECT_EQ(Row(fb, 1, 0, 6), "......");

    // The built-in "H" is 5 x 7 dots two rows below the top of its 11-pixel
    // line; at 22 pixels it is 10 x 14, four rows below the label's top.
    int top = fb.height, bottom = -1, left = fb.width, right = -1;
    for (int y = 0; y < fb.height; ++y) {
        for (int x = 0; x < fb.width; ++x) {
            if (fb.At(x, y) == kText) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    EXPECT_EQ(Rect(left, top, right - left + 1, bottom - top + 1), (Rect{2, 6, 10, 14}));
}

TEST(Painting, ControlsParkedOutsideDrawNothing) {
    HeadlessApp h;
    Form* form = h.MainForm(8, 4, kForm);
    for (const int left : {8, 130, 10000}) {
        auto* label = form->Add<Label>();
        label->SetBounds(left, 0, 57, 4);
        label->Color = kWhite;
        label->Caption = "Label3";
        auto* picture = form->Add<Picture>();
        picture->SetBounds(left, 0, 41, 19);
        picture->SetPicture(Solid(41, 19, kRed));
    }
    const Framebuffer fb = Shown(h);
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(Row(fb, y, 0, 8), "........") << "row " << y;
    }
}

}  // namespace
}  // namespace forms::testing

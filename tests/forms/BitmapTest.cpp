#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "platform/forms/Bitmap.h"

namespace forms {
namespace {

void PutU32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A 24-bit file of `rows` (top row first), stored bottom-up unless `top_down`.
std::vector<std::uint8_t> Bmp(const std::vector<std::vector<Color>>& rows, bool top_down = false) {
    const int height = static_cast<int>(rows.size());
    const int width = static_cast<int>(rows.front().size());
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    std::vector<std::uint8_t> b(54 + stride * height, 0);
    b[0] = 'B';
    b[1] = 'M';
    PutU32(b, 2, static_cast<std::uint32_t>(b.size()));
    PutU32(b, 10, 54);
    PutU32(b, 14, 40);
    PutU32(b, 18, static_cast<std::uint32_t>(width));
    PutU32(b, 22, static_cast<std::uint32_t>(top_down ? -height : height));
    b[26] = 1;
    b[28] = 24;
    for (int y = 0; y < height; ++y) {
        const std::size_t row = 54 + stride * (top_down ? y : height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const Color c = rows[y][x];
            b[row + x * 3] = static_cast<std::uint8_t>(c);
            b[row + x * 3 + 1] = static_cast<std::uint8_t>(c >> 8);
            b[row + x * 3 + 2] = static_cast<std::uint8_t>(c >> 16);
        }
    }
    return b;
}

TEST(Bitmap, DecodesBothRowOrdersWithPadding) {
    // Width 3 makes rows of 9 bytes padded to 12.
    const std::vector<std::vector<Color>> rows{{0x112233, 0x445566, 0x778899}, {0xAABBCC, 0xDDEEFF, 0x010203}};
    for (const bool top_down : {false, true}) {
        const Bitmap bitmap = Bitmap::FromBmp(Bmp(rows, top_down));
        ASSERT_EQ(bitmap.Width(), 3);
        ASSERT_EQ(bitmap.Height(), 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(bitmap.Pixel(x, y), rows[y][x]) << x << ',' << y << " top_down " << top_down;
    }
}

TEST(Bitmap, RejectsWhatItCannotDecode) {
    const std::vector<std::vector<Color>> rows{{1, 2}, {3, 4}};
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> spoil;
    };
    const std::vector<Case> cases{
        {"empty", [](auto& b) { b.clear(); }},
        {"wrong magic", [](auto& b) { b[0] = 'X'; }},
        {"32 bits", [](auto& b) { b[28] = 32; }},
        {"8 bits", [](auto& b) { b[28] = 8; }},
        {"compressed", [](auto& b) { b[30] = 1; }},
        {"zero width", [](auto& b) { PutU32(b, 18, 0); }},
        {"huge height", [](auto& b) { PutU32(b, 22, 0x7FFFFFFF); }},
        {"core header", [](auto& b) { PutU32(b, 14, 12); }},
        {"pixels cut short", [](auto& b) { b.resize(b.size() - 3); }},
        {"offset past the end", [](auto& b) { PutU32(b, 10, 4096); }},
    };
    for (const Case& c : cases) {
        auto bytes = Bmp(rows);
        c.spoil(bytes);
        EXPECT_THROW(Bitmap::FromBmp(bytes), std::invalid_argument) << c.name;
    }
}

TEST(Bitmap, RejectsAPixelCountThatDoesNotMatch) {
    EXPECT_THROW(Bitmap(2, 2, std::vector<Color>(3)), std::invalid_argument);
}

// Files one after the other, each linked to the next through the reserved
// field of its header, as embedded pictures keep their larger versions.
std::vector<std::uint8_t> Linked(const std::vector<std::vector<std::uint8_t>>& files) {
    std::vector<std::uint8_t> all;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::size_t at = all.size();
        all.insert(all.end(), files[i].begin(), files[i].end());
        if (i + 1 < files.size()) PutU32(all, at + 6, static_cast<std::uint32_t>(files[i].size()));
    }
    return all;
}

// The 1 x 1 picture is red; its factor-2 drawing is a diagonal, which
// enlarging the red pixel could never give.
TEST(Bitmap, TakesTheDrawingForAFactorAndEnlargesWithoutOne) {
    constexpr Color kRed = 0xFF0000, kBlue = 0x0000FF;
    const auto red = Bmp({{kRed}});
    const auto diagonal = Bmp({{kRed, kBlue}, {kBlue, kRed}});
    const auto wrong_size = Bmp({{kBlue, kBlue, kBlue}, {kBlue, kBlue, kBlue}});
    auto damaged = diagonal;
    damaged[28] = 8;
    auto side_by_side = Linked({red, diagonal});
    PutU32(side_by_side, 6, 0);
    auto linked_past_the_end = Linked({red, diagonal});
    PutU32(linked_past_the_end, 6, static_cast<std::uint32_t>(linked_past_the_end.size()));
    const std::vector<Color> drawn2{kRed, kBlue, kBlue, kRed};
    const std::vector<Color> enlarged2(4, kRed), enlarged3(9, kRed);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int factor;
        std::vector<Color> want;
    };
    const std::vector<Case> cases{
        {"factor 1 of several", Linked({red, diagonal}), 1, {kRed}},
        {"drawn for factor 2", Linked({red, diagonal}), 2, drawn2},
        {"no drawing for factor 3", Linked({red, diagonal}), 3, enlarged3},
        {"a single bitmap", red, 2, enlarged2},
        {"bitmaps side by side but not linked", side_by_side, 2, enlarged2},
        {"a drawing of the wrong size", Linked({red, wrong_size}), 2, enlarged2},
        {"a damaged drawing", Linked({red, damaged}), 2, enlarged2},
        {"a link past the end", linked_past_the_end, 2, enlarged2},
        {"a link to what is no bitmap", Linked({red, {'x', 'y', 'z'}}), 2, enlarged2},
    };
    for (const Case& c : cases) {
        const Bitmap bitmap = Bitmap::FromBmp(c.bytes);
        EXPECT_EQ(bitmap.Width(), 1) << c.name;
        const Bitmap scaled = bitmap.AtScale(c.factor);
        EXPECT_EQ(scaled.Width(), c.factor) << c.name;
        EXPECT_EQ(scaled.Pixels(), c.want) << c.name;
    }
}

}  // namespace
}  // namespace forms

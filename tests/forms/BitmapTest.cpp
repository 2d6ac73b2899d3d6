/*
 * Builds small BMP files in memory and checks that Bitmap::FromBmp gives back their pixels, or
 * throws std::invalid_argument for a damaged one. Bmp writes a valid file, with PutU32 filling its
 * wider header fields, and the rejection test spoils one thing per case. The remaining tests use
 * no files: they cover pixel counts that don't fit the size, and AtScale's choice between a
 * drawing and enlargement.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "platform/forms/Bitmap.h"

namespace forms {
namespace {

// Stores v lowest byte first, as BMP headers need: 54 becomes 36 00 00 00 in hex. The four bytes
// must already exist, since b is not grown.
void PutU32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// A 24-bit file of `rows` (top row first), stored bottom-up unless `top_down`.
std::vector<std::uint8_t> Bmp(const std::vector<std::vector<Color>>& rows, bool top_down = false) {
    // The first row sets the width, so there must be at least one row and all must be equally
    // long.
    const int height = static_cast<int>(rows.size());
    const int width = static_cast<int>(rows.front().size());
    // Rounds a row up to a multiple of 4 bytes: width 2 takes 6, and (6 + 3) / 4 * 4 gives 8.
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
        // Bottom-up, the top row of two is stored last: y = 0 lands at 54 + stride.
        const std::size_t row = 54 + stride * (top_down ? y : height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const Color c = rows[y][x];
            // 0xRRGGBB is stored as blue, green, red, so 0x112233 becomes 33 22 11.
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
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                EXPECT_EQ(bitmap.Pixel(x, y), rows[y][x]) << x << ',' << y << " top_down " << top_down;
            }
        }
    }
}

TEST(Bitmap, RejectsWhatItCannotDecode) {
    const std::vector<std::vector<Color>> rows{{1, 2}, {3, 4}};
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> spoil;
    };
    // The valid 2 x 2 file has 70 bytes and its last row starts at 62. Cutting 3 leaves 5 of the 6
    // colour bytes there; cutting 2 would only take padding.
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
        // A fresh file each time keeps one case's damage out of the next.
        auto bytes = Bmp(rows);
        c.spoil(bytes);
        EXPECT_THROW(Bitmap::FromBmp(bytes), std::invalid_argument) << c.name;
    }
}

TEST(Bitmap, RejectsAPixelCountThatDoesNotMatch) {
    EXPECT_THROW(Bitmap(2, 2, std::vector<Color>(3)), std::invalid_argument);
}

TEST(Bitmap, RejectsAPixelCountThatDoesNotMatchAView) {
    const std::vector<Color> three(3);
    EXPECT_THROW(Bitmap::View(2, 2, three), std::invalid_argument);
}

// The 1 x 1 picture is red; its factor-2 drawing is a diagonal, which
// enlarging the red pixel could never give.
TEST(Bitmap, TakesTheDrawingForAFactorAndEnlargesWithoutOne) {
    constexpr Color kRed = 0xFF0000, kBlue = 0x0000FF;
    // Static, so that the captureless lambdas below can name these vectors.
    static const std::vector<Color> red{kRed}, diagonal{kRed, kBlue, kBlue, kRed}, wide(6, kBlue);
    const auto drawn_for_2 = [](int factor) { return factor == 2 ? Bitmap::View(2, 2, diagonal) : Bitmap(); };
    const std::vector<Color> enlarged2(4, kRed), enlarged3(9, kRed);
    struct Case {
        const char* name;
        Bitmap::Drawing larger;
        int factor;
        std::vector<Color> want;
    };
    // A drawing counts only if its size is the picture's times the factor: 3 x 2 is not the 2 x 2
    // needed here, so four red pixels are expected.
    const std::vector<Case> cases{
        {"factor 1", drawn_for_2, 1, red},
        {"drawn for factor 2", drawn_for_2, 2, diagonal},
        {"no drawing for factor 3", drawn_for_2, 3, enlarged3},
        {"no drawings at all", {}, 2, enlarged2},
        {"a drawing of the wrong size", [](int) { return Bitmap::View(3, 2, wide); }, 2, enlarged2},
    };
    for (const Case& c : cases) {
        const Bitmap bitmap = Bitmap::View(1, 1, red, c.larger);
        const Bitmap scaled = bitmap.AtScale(c.factor);
        EXPECT_EQ(scaled.Width(), c.factor) << c.name;
        EXPECT_EQ(std::vector<Color>(scaled.Pixels().begin(), scaled.Pixels().end()), c.want) << c.name;
    }
}

}  // namespace
}  // namespace forms

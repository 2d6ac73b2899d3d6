// A caption of many megabytes paints what its box shows, without a copy of
// itself. The allocations made while it paints are watched through the
// program-wide operator new of this test program.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/forms/x11/FreeTypeText.h"

namespace {

std::atomic<bool> watching{false};
std::atomic<std::size_t> largest_allocation{0};

}  // namespace

void* operator new(std::size_t size) {
    if (watching) {
        std::size_t largest = largest_allocation;
        while (size > largest && !largest_allocation.compare_exchange_weak(largest, size)) {
        }
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace forms::x11 {
namespace {

constexpr Color kPaper = 0x123456;
constexpr Color kInk = 0xFFFFFF;
constexpr std::size_t kCaptionBytes = std::size_t{64} << 20;
// Far more than the few glyphs a box shows, far less than the caption.
constexpr std::size_t kAllowedAllocation = std::size_t{1} << 20;

TEST(LongTextTest, AHugeCaptionPaintsWhatTheBoxShowsWithoutACopy) {
    // One character repeated: plain, from a fallback font, and shaped.
    const std::string characters[] = {"7", "年", "س"};
    FreeTypeText text;
    Font font;
    font.Color = kInk;
    for (const std::string& character : characters) {
        std::string caption;
        caption.reserve(kCaptionBytes);
        caption = character;
        while (2 * caption.size() <= kCaptionBytes) {
            caption.append(caption);
        }
        for (const Alignment alignment : {Alignment::taLeftJustify, Alignment::taCenter}) {
            Framebuffer target;
            target.Resize(129, 17);
            const Rect all{0, 0, target.width, target.height};
            target.Fill(all, kPaper);
            largest_allocation = 0;
            watching = true;
            text.Draw(target, all, all, caption, font, alignment);
            watching = false;
            EXPECT_LT(largest_allocation, kAllowedAllocation) << character;
            // The text runs past both ends of the box, so ink reaches its
            // first and last columns' neighbourhood.
            const auto ink_at = [&](int from, int to) {
                int ink = 0;
                for (int y = 0; y < target.height; ++y) {
                    for (int x = from; x < to; ++x) {
                        ink += target.At(x, y) == kInk;
                    }
                }
                return ink;
            };
            EXPECT_GT(ink_at(0, 16), 0) << character;
            EXPECT_GT(ink_at(target.width - 16, target.width), 0) << character;
        }
    }
}

}  // namespace
}  // namespace forms::x11

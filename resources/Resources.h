#pragma once

// The program's pictures, drawn by the resource generator at build time for
// each scale factor from 1 to forms::kMaxScale and embedded into the binary,
// so that the program needs no files beside it. The sizes below are those
// at factor 1; the drawing for factor n is n times as wide and as high.

#include <cstdint>
#include <span>

namespace tovrel::resources {

// A picture as drawn for one factor: 0x00RRGGBB pixels, top row first.
struct Drawing {
    int width;
    int height;
    std::span<const std::uint32_t> pixels;
};

// Each picture's drawings for the factors 1, 2 and on, in that order.
std::span<const Drawing> Background();   // 121 x 104
std::span<const Drawing> AuthorIcon();   // 20 x 18
std::span<const Drawing> ResetButton();  // 13 x 12
std::span<const Drawing> Credits();      // 747 x 16
std::span<const Drawing> RedSwitch();    // 38 x 16
std::span<const Drawing> GreenSwitch();  // 38 x 16
std::span<const Drawing> Icon32();       // 32 x 32

}  // namespace tovrel::resources

#pragma once

// The program's pictures, made by the resource generator at build time and
// embedded into the binary, so that the program needs no files beside it.
// Each starts with the picture as an uncompressed 24-bit Windows bitmap at
// scale factor 1, which links to the same picture for each larger factor up
// to forms::kMaxScale further on (resources/generator/EmbedSource.h), as
// forms::Bitmap::FromBmp reads them. The sizes below are those at factor 1.

#include <cstdint>
#include <span>

namespace tovrel::resources {

std::span<const std::uint8_t> BackgroundBmp();   // 121 x 104
std::span<const std::uint8_t> AuthorIconBmp();   // 20 x 18
std::span<const std::uint8_t> ResetButtonBmp();  // 13 x 12
std::span<const std::uint8_t> CreditsBmp();      // 747 x 16
std::span<const std::uint8_t> RedSwitchBmp();    // 38 x 16
std::span<const std::uint8_t> GreenSwitchBmp();  // 38 x 16
std::span<const std::uint8_t> Icon32Bmp();       // 32 x 32

}  // namespace tovrel::resources

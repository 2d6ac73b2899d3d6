#pragma once

// Encoders for the file formats the pictures and the icon are shipped in.

#include <cstdint>
#include <vector>

#include "Image.h"

namespace resgen {

using Bytes = std::vector<std::uint8_t>;

// An uncompressed 24-bit Windows bitmap, bottom-up; alpha is dropped.
Bytes EncodeBmp(const Image& image);

// A PNG with 8-bit RGBA pixels, deflated in stored blocks only.
Bytes EncodePng(const Image& image);

// A Windows icon with one 32-bit BGRA entry per image.
Bytes EncodeIco(const std::vector<Image>& images);

}  // namespace resgen

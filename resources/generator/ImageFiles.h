#pragma once

// Encoders for the file formats the icon is installed in and the pictures
// are previewed in.

#include <cstdint>
#include <vector>

#include "resources/generator/Image.h"

namespace resgen {

using Bytes = std::vector<std::uint8_t>;

// A PNG with 8-bit RGBA pixels, deflated in stored blocks only.
Bytes EncodePng(const Image& image);

// A Windows icon with one 32-bit BGRA entry per image.
Bytes EncodeIco(const std::vector<Image>& images);

}  // namespace resgen

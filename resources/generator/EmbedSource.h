#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace resgen {

using Bytes = std::vector<std::uint8_t>;

struct EmbeddedPicture {
    std::string function;  // the accessor declared in resources/Resources.h
    // The picture's .bmp files, for the scale factors 1, 2 and on.
    std::vector<Bytes> bitmaps;
};

// A C++ source that holds every picture's bitmaps in one constant array and
// defines an accessor for each picture. The bitmaps of factor 1 come first,
// side by side, so that a program at factor 1 never touches the pages of
// the larger ones. The larger ones are linked: the reserved field of a
// bitmap's file header (bytes 6 to 9, which readers ignore) gives the
// distance from that bitmap to the same picture for the next factor, 0 for
// none. An accessor's bytes start at the picture's first bitmap and run to
// the end of the array, so that the links stay within them.
std::string EmbedSource(const std::vector<EmbeddedPicture>& pictures);

}  // namespace resgen

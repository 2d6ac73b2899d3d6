#pragma once

#include <string>
#include <vector>

#include "resources/generator/Image.h"

namespace resgen {

struct EmbeddedPicture {
    std::string function;  // the accessor declared in resources/Resources.h
    // The picture as drawn for the scale factors 1, 2 and on.
    std::vector<Image> drawings;
};

// A C++ source that holds the pixels of every drawing, as 0x00RRGGBB words
// that the program paints from where they lie, in one constant array, and
// defines an accessor for each picture. The drawings of factor 1 come first,
// side by side in the order given, so that a program at factor 1 never
// touches the pages of the larger ones, nor those of pictures that wait out
// of view when they are given last.
std::string EmbedSource(const std::vector<EmbeddedPicture>& pictures);

}  // namespace resgen

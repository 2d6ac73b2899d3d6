#pragma once

// The drawings of the program's pictures and icon. Sizes and places follow
// the window's layout; everything else about them is free to change. Each
// picture is drawn at a whole scale factor from the same shapes, `scale`
// times as wide and as high as its size at factor 1.

#include "resources/generator/Image.h"

namespace resgen {

Image Background(int scale);   // Image1, 121 x 104
Image AuthorIcon(int scale);   // Image2, 20 x 18
Image ResetButton(int scale);  // Image3, 13 x 12
Image Credits(int scale);      // Image4, 747 x 16
Image RedSwitch(int scale);    // Image5, 38 x 16
Image GreenSwitch(int scale);  // Image6, 38 x 16
Image Icon(int side);          // the program's icon with transparent corners

}  // namespace resgen

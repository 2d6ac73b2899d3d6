#pragma once

// The drawings of the program's pictures and icon. Sizes and places follow
// the window's layout; everything else about them is free to change.

#include "Image.h"

namespace resgen {

Image Background();    // Image1, 121 x 104
Image AuthorIcon();    // Image2, 20 x 18
Image ResetButton();   // Image3, 13 x 12
Image Credits();       // Image4, 747 x 16
Image RedSwitch();     // Image5, 38 x 16
Image GreenSwitch();   // Image6, 38 x 16
Image Icon(int side);  // the program's icon with transparent corners

}  // namespace resgen

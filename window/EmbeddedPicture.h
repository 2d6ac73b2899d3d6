#pragma once

#include <span>

#include "platform/forms/Bitmap.h"
#include "resources/Resources.h"

namespace tovrel {

// One of the program's embedded pictures as a bitmap, painted from the
// binary's own pages at factor 1 and with its drawings for each larger
// factor.
forms::Bitmap EmbeddedPicture(std::span<const resources::Drawing> drawings);

}  // namespace tovrel

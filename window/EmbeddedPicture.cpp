/*
 * Turns a picture's drawings into a bitmap viewing the first, with a callback that finds the
 * others by factor.
 */
#include "window/EmbeddedPicture.h"

#include <cstddef>

namespace tovrel {

namespace {

forms::Bitmap ViewOf(const resources::Drawing& drawing, forms::Bitmap::Drawing larger = {}) {
    return forms::Bitmap::View(drawing.width, drawing.height, drawing.pixels, std::move(larger));
}

}  // namespace

forms::Bitmap EmbeddedPicture(std::span<const resources::Drawing> drawings) {
    if (drawings.empty()) {
        return {};
    }
    // The capture copies the span, not the drawings, which must outlive the callback.
    return ViewOf(drawings.front(), [drawings](int factor) {
        // Factor 2 picks drawings[1]; factor 0 wraps to a huge index, which the check below
        // rejects.
        const auto index = static_cast<std::size_t>(factor - 1);
        return factor >= 1 && index < drawings.size() ? ViewOf(drawings[index]) : forms::Bitmap();
    });
}

}  // namespace tovrel

/*
 * Holds a bitmap and copies its visible part to the framebuffer row by row, in device pixels.
 * Setting a picture drops the scaled copy, which painting builds again on demand.
 */
#include "platform/forms/Picture.h"

#include <algorithm>

#include "platform/forms/Form.h"

namespace forms {

void Picture::SetPicture(Bitmap bitmap) {
    // Runs before the size can change and again after it, so that the old and the new bounds are
    // both covered.
    Invalidate();
    bitmap_ = std::move(bitmap);
    scaled_ = Bitmap();
    // 1 marks the scaled copy as absent, since PixelsAt answers factors up to 1 from bitmap_
    // itself.
    scaled_factor_ = 1;
    if (AutoSize && !bitmap_.Empty()) {
        Width = bitmap_.Width();
        Height = bitmap_.Height();
    }
    Invalidate();
}

const Bitmap& Picture::PixelsAt(int factor) {
    if (factor <= 1) {
        return bitmap_;
    }
    if (scaled_factor_ != factor) {
        scaled_ = bitmap_.AtScale(factor);
        scaled_factor_ = factor;
    }
    return scaled_;
}

void Picture::Paint(Framebuffer& target, const Rect& clip) {
    if (bitmap_.Empty()) {
        return;
    }
    const int scale = OwnerForm().Scale();
    const Bitmap& bitmap = PixelsAt(scale);
    const Rect origin = FormBounds().Scaled(scale);
    const Rect area = VisibleBounds()
                          .Intersect(clip)
                          .Scaled(scale)
                          .Intersect({origin.x, origin.y, bitmap.Width(), bitmap.Height()})
                          .Intersect({0, 0, target.width, target.height});
    if (area.Empty()) {
        return;
    }
    const Color key = bitmap.Pixel(0, bitmap.Height() - 1);
    for (int y = area.y; y < area.Bottom(); ++y) {
        // With origin.x at 20 and area.x at 26, copying starts 6 pixels into the bitmap's row.
        const Color* from =
            &bitmap.Pixels()[static_cast<std::size_t>(y - origin.y) * bitmap.Width()] + (area.x - origin.x);
        Color* to = &target.At(area.x, y);
        if (!Transparent) {
            std::copy(from, from + area.width, to);
            continue;
        }
        for (int x = 0; x < area.width; ++x) {
            if (from[x] != key) {
                to[x] = from[x];
            }
        }
    }
}

}  // namespace forms

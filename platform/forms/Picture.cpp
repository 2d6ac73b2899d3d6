#include "platform/forms/Picture.h"

#include "platform/forms/Form.h"

namespace forms {

void Picture::SetPicture(Bitmap bitmap) {
    Invalidate();
    bitmap_ = std::move(bitmap);
    scaled_ = Bitmap();
    scaled_factor_ = 1;
    if (AutoSize && !bitmap_.Empty()) {
        Width = bitmap_.Width();
        Height = bitmap_.Height();
    }
    Invalidate();
}

const Bitmap& Picture::PixelsAt(int factor) {
    if (factor <= 1) return bitmap_;
    if (scaled_factor_ != factor) {
        scaled_ = bitmap_.AtScale(factor);
        scaled_factor_ = factor;
    }
    return scaled_;
}

void Picture::Paint(Framebuffer& target, const Rect& clip) {
    if (bitmap_.Empty()) return;
    const int scale = OwnerForm().Scale();
    const Bitmap& bitmap = PixelsAt(scale);
    const Rect origin = FormBounds().Scaled(scale);
    const Rect area = VisibleBounds()
                          .Intersect(clip)
                          .Scaled(scale)
                          .Intersect({origin.x, origin.y, bitmap.Width(), bitmap.Height()})
                          .Intersect({0, 0, target.width, target.height});
    const Color key = bitmap.Pixel(0, bitmap.Height() - 1);
    for (int y = area.y; y < area.Bottom(); ++y) {
        for (int x = area.x; x < area.Right(); ++x) {
            const Color c = bitmap.Pixel(x - origin.x, y - origin.y);
            if (Transparent && c == key) continue;
            target.At(x, y) = c;
        }
    }
}

}  // namespace forms

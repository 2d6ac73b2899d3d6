#include "platform/forms/Picture.h"

namespace forms {

void Picture::SetPicture(Bitmap bitmap) {
    Invalidate();
    bitmap_ = std::move(bitmap);
    if (AutoSize && !bitmap_.Empty()) {
        Width = bitmap_.Width();
        Height = bitmap_.Height();
    }
    Invalidate();
}

void Picture::Paint(Framebuffer& target, const Rect& clip) {
    if (bitmap_.Empty()) return;
    const Rect origin = FormBounds();
    const Rect area = VisibleBounds()
                          .Intersect(clip)
                          .Intersect({origin.x, origin.y, bitmap_.Width(), bitmap_.Height()})
                          .Intersect({0, 0, target.width, target.height});
    const Color key = bitmap_.Pixel(0, bitmap_.Height() - 1);
    for (int y = area.y; y < area.Bottom(); ++y) {
        for (int x = area.x; x < area.Right(); ++x) {
            const Color c = bitmap_.Pixel(x - origin.x, y - origin.y);
            if (Transparent && c == key) continue;
            target.At(x, y) = c;
        }
    }
}

}  // namespace forms

#include "platform/forms/Panel.h"

namespace forms {

void Panel::Paint(Framebuffer& target, const Rect& clip) {
    const Rect area = VisibleBounds().Intersect(clip);
    if (area.Empty()) return;
    target.Fill(area, Color);
    PaintInOrder(children_, target, area);
}

}  // namespace forms

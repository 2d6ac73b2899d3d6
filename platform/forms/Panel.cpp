/*
 * Fills the visible part of the panel, then paints its children over it, clipped to the same area.
 */
#include "platform/forms/Panel.h"

#include "platform/forms/Form.h"

namespace forms {

void Panel::Paint(Framebuffer& target, const Rect& clip) {
    const Rect area = VisibleBounds().Intersect(clip);
    if (area.Empty()) {
        return;
    }
    target.Fill(area.Scaled(OwnerForm().Scale()), Color);
    PaintInOrder(children_, target, area);
}

}  // namespace forms

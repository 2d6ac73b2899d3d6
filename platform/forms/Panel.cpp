#include "platform/forms/Panel.h"

namespace forms {

void Panel::Paint(Framebuffer& target, const Rect& clip) {
    const Rect area = VisibleBounds().Intersect(clip);
    if (area.Empty()) return;
    target.Fill(area, Color);
    // Children follow the form's order: plain controls first, windowed ones over them.
    for (const bool windowed : {false, true}) {
        for (const auto& child : children_) {
            if (child->IsWindowed() != windowed) continue;
            const Rect r = child->VisibleBounds().Intersect(area);
            if (!r.Empty()) child->Paint(target, r);
        }
    }
}

}  // namespace forms

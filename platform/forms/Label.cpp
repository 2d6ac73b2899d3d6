/*
 * Paints a label's background and caption, scaling unit rectangles and the font height to device
 * pixels.
 */
#include "platform/forms/Label.h"

#include "platform/forms/Application.h"
#include "platform/forms/Form.h"

namespace forms {

Label::Label(Form& form, Panel* parent)
    : Control(form, parent), Caption("", RepaintHook(), RepaintHook()), Font(form.Font) {}

void Label::Paint(Framebuffer& target, const Rect& clip) {
    const int scale = OwnerForm().Scale();
    const Rect area = VisibleBounds().Intersect(clip).Scaled(scale);
    if (area.Empty()) {
        return;
    }
    if (!Transparent) {
        target.Fill(area, Color);
    }
    if (Caption().empty()) {
        return;
    }
    forms::Font font = Font;
    font.Height *= scale;
    // The text box is the whole control and only the clip shrinks, so a partial repaint places the
    // letters as a full one does.
    OwnerForm().App().GetBackend().DrawText(target, area, FormBounds().Scaled(scale), Caption(), font, Alignment);
}

}  // namespace forms

#include "platform/forms/Label.h"

#include "platform/forms/Application.h"
#include "platform/forms/Form.h"

namespace forms {

Label::Label(Form& form, Panel* parent)
    : Control(form, parent), Caption("", RepaintHook(), RepaintHook()), Font(form.Font) {}

void Label::Paint(Framebuffer& target, const Rect& clip) {
    const Rect area = VisibleBounds().Intersect(clip);
    if (area.Empty()) return;
    if (!Transparent) target.Fill(area, Color);
    if (!Caption().empty())
        OwnerForm().App().GetBackend().DrawText(target, area, FormBounds(), Caption(), Font, Alignment);
}

}  // namespace forms

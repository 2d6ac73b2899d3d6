#pragma once

#include "Bitmap.h"
#include "Control.h"

namespace forms {

// Draws a bitmap unscaled at its top-left corner. Transparent pictures leave
// out the colour of the bitmap's bottom-left pixel; the rest of a larger
// control stays clear.
class Picture : public Control {
public:
    using Control::Control;

    // Design-time settings.
    bool AutoSize = false;  // the control takes the picture's size when it is set
    bool Transparent = false;

    void SetPicture(Bitmap bitmap);

    void Paint(Framebuffer& target, const Rect& clip) override;

private:
    Bitmap bitmap_;
};

}  // namespace forms

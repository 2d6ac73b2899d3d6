#pragma once

#include "platform/forms/Bitmap.h"
#include "platform/forms/Control.h"

namespace forms {

// Draws a bitmap unscaled at its top-left corner. Transparent pictures leave
// out the colour of the bitmap's bottom-left pixel; the rest of a larger
// control stays clear. On a window of a larger scale factor it draws the
// bitmap as drawn for that factor.
class Picture : public Control {
public:
    using Control::Control;

    // Design-time settings.
    bool AutoSize = false;  // the control takes the picture's size when it is set
    bool Transparent = false;

    void SetPicture(Bitmap bitmap);

    void Paint(Framebuffer& target, const Rect& clip) override;

private:
    // The bitmap at the window's scale factor.
    const Bitmap& PixelsAt(int factor);

    Bitmap bitmap_;
    // The bitmap at the factor it was last painted at, when that is above 1.
    Bitmap scaled_;
    int scaled_factor_ = 1;
};

}  // namespace forms

// A click on the author icon swaps the hint line for a strip of credits that
// scrolls from right to left; a second click swaps it back.
#include "window/Layout.h"
#include "window/TForm1.h"

namespace tovrel {

void TForm1::Image2MouseDown() {
    ResetReleaseCount = 0;
    Image2->Left = layout::kAuthorIconPressed.left;
    Image2->Top = layout::kAuthorIconPressed.top;
}

void TForm1::Image2MouseUp() {
    Image2->Left = layout::kAuthorIcon.left;
    Image2->Top = layout::kAuthorIcon.top;
    if (!BannerShown) {
        BannerShown = true;
        Label5->Left = layout::kHintLineParkedLeft;
        Image4->Left = layout::kCreditsStartLeft;
        Panel1->Left = layout::kBannerStripShownLeft;
        Timer2->Enabled = true;
    } else {
        BannerShown = false;
        Label5->Left = layout::kHintLine.left;
        Image4->Left = layout::kCredits.left;
        Panel1->Left = layout::kBannerStrip.left;
        Timer2->Enabled = false;
    }
}

// At most one pixel per distinct millisecond reading, however often the
// timer ticks.
void TForm1::Timer2Timer() {
    const int msec = App().TimeOfDayMSec();
    if (msec == LastBannerMSec) {
        return;
    }
    LastBannerMSec = msec;
    if (Image4->Left <= layout::kCreditsWrapAt) {
        Image4->Left = layout::kCreditsWrapTo;
    }
    Image4->Left = Image4->Left - 1;
    Label5->Left = layout::kHintLineParkedLeft;
}

}  // namespace tovrel

// A click on the author icon swaps the hint line for a strip of credits that
// scrolls from right to left; a second click swaps it back.
#include "window/TForm1.h"

namespace tovrel {

namespace {

constexpr int kIconRestingLeft = 9;
constexpr int kIconRestingTop = 12;
constexpr int kIconPressedLeft = 7;
constexpr int kIconPressedTop = 10;
constexpr int kInView = 0;
constexpr int kPanelParkedLeft = 130;
constexpr int kHintParkedLeft = 10000;
constexpr int kBannerStartLeft = 130;
// Once the credits have left the strip they come in again from the right.
constexpr int kBannerWrapAt = -751;
constexpr int kBannerWrapTo = 129;

}  // namespace

void TForm1::Image2MouseDown() {
    ResetReleaseCount = 0;
    Image2->Left = kIconPressedLeft;
    Image2->Top = kIconPressedTop;
}

void TForm1::Image2MouseUp() {
    Image2->Left = kIconRestingLeft;
    Image2->Top = kIconRestingTop;
    if (!BannerShown) {
        BannerShown = true;
        Label5->Left = kHintParkedLeft;
        Image4->Left = kBannerStartLeft;
        Panel1->Left = kInView;
        Timer2->Enabled = true;
    } else {
        BannerShown = false;
        Label5->Left = kInView;
        Image4->Left = kInView;
        Panel1->Left = kPanelParkedLeft;
        Timer2->Enabled = false;
    }
}

// At most one pixel per distinct millisecond reading, however often the
// timer ticks.
void TForm1::Timer2Timer() {
    const int msec = App().TimeOfDayMSec();
    if (msec == LastBannerMSec) return;
    LastBannerMSec = msec;
    if (Image4->Left <= kBannerWrapAt) Image4->Left = kBannerWrapTo;
    Image4->Left = Image4->Left - 1;
    Label5->Left = kHintParkedLeft;
}

}  // namespace tovrel

// The close timer saves and ends the program two seconds after start; the
// switch keeps the window open (red pressed, green shows) and lets it close
// again (green pressed, red shows, 200 ms later).
#include "window/Layout.h"
#include "window/TForm1.h"

namespace tovrel {

namespace {

constexpr int kAfterSwitchIntervalMs = 200;
constexpr int kNormalExitCode = 0;

}  // namespace

void TForm1::Timer1Timer() {
    SaveCounts(ShownCounterTexts());
    App().Terminate(kNormalExitCode);
}

void TForm1::Image5MouseDown() {
    ResetReleaseCount = 0;
    Timer1->Enabled = false;
    Image6->Left = layout::kRedSwitch.left;
}

void TForm1::Image6MouseDown() {
    ResetReleaseCount = 0;
    Timer1->Interval = kAfterSwitchIntervalMs;
    Timer1->Enabled = true;
    Image6->Left = layout::kGreenSwitch.left;
}

}  // namespace tovrel

// The corner button sets both counts back to 1 on its second release, so
// that a single stray click does nothing.
#include "window/Layout.h"
#include "window/TForm1.h"

namespace tovrel {

namespace {

constexpr int kReleasesForReset = 2;

}  // namespace

void TForm1::Image3MouseDown() {
    Image3->Left = layout::kResetButtonPressed.left;
    Image3->Top = layout::kResetButtonPressed.top;
}

void TForm1::Image3MouseUp() {
    Image3->Left = layout::kResetButton.left;
    Image3->Top = layout::kResetButton.top;
    ResetReleaseCount = ResetReleaseCount + 1;
    if (ResetReleaseCount != kReleasesForReset) {
        return;
    }
    ResetReleaseCount = 0;
    ApplyToCounterTexts([](CounterTexts& texts) { ResetCounts(texts); });
}

}  // namespace tovrel

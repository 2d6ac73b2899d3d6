// The corner button sets both counts back to 1 on its second release, so
// that a single stray click does nothing.
#include "window/TForm1.h"

namespace tovrel {

namespace {

constexpr int kReleasesForReset = 2;
constexpr int kRestingPlace = 0;
constexpr int kPressedPlace = 2;

}  // namespace

void TForm1::Image3MouseDown() {
    Image3->Left = kPressedPlace;
    Image3->Top = kPressedPlace;
}

void TForm1::Image3MouseUp() {
    Image3->Left = kRestingPlace;
    Image3->Top = kRestingPlace;
    ResetReleaseCount = ResetReleaseCount + 1;
    if (ResetReleaseCount != kReleasesForReset) return;
    ResetReleaseCount = 0;
    ApplyToCounterTexts([](CounterTexts& texts) { ResetCounts(texts); });
}

}  // namespace tovrel

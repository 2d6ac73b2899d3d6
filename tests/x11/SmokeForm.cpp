/*
 * Builds the whole form in the constructor and leaves the rest to callbacks: a press on a control
 * goes through Report to stdout, and the picture or the timer, whichever comes first, ends the
 * application with the same exit code.
 */
#include "tests/x11/SmokeForm.h"

#include <cstdio>
#include <vector>

#include "platform/forms/Label.h"
#include "platform/forms/Picture.h"
#include "platform/forms/Timer.h"

namespace {

constexpr int kClientSize = 121;
// The picture covers rows 20 to 59 and the label rows 80 to 92, so a press can hit only one of
// them.
constexpr int kPictureLeft = 20, kPictureTop = 20, kPictureSize = 40;
constexpr int kLabelLeft = 11, kLabelTop = 80, kLabelWidth = 100, kLabelHeight = 13;
constexpr int kIconSize = 32;
constexpr int kExitCode = 0;

// A red-to-blue gradient, so that a screenshot shows the picture's corners.
forms::Bitmap Gradient(int size) {
    std::vector<forms::Color> pixels;
    pixels.reserve(static_cast<std::size_t>(size) * size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Dividing by size - 1 makes the last column reach 255 exactly: at size 40, x = 39
            // gives 255 and x = 20 gives 130. The size must be at least 2, or this divides by
            // zero.
            const auto red = static_cast<forms::Color>(255 * x / (size - 1));
            const auto blue = static_cast<forms::Color>(255 * y / (size - 1));
            pixels.push_back(red << 16 | 0x40 << 8 | blue);
        }
    }
    return forms::Bitmap(size, size, std::move(pixels));
}

const char* ButtonName(forms::MouseButton button) {
    switch (button) {
        case forms::MouseButton::mbLeft:
            return "left";
        case forms::MouseButton::mbRight:
            return "right";
        case forms::MouseButton::mbMiddle:
            return "middle";
    }
    return "?";
}

}  // namespace

SmokeForm::SmokeForm(forms::Application& app, int close_after_ms)
    : Form(app), picture_(Gradient(kPictureSize)), icon_(Gradient(kIconSize)) {
    ClientWidth = kClientSize;
    ClientHeight = kClientSize;
    Color = forms::clBlack;
    BorderStyle = forms::BorderStyle::bsNone;
    // Icon takes an address, so the bitmap is a member and not a local of this constructor.
    Icon = &icon_;

    auto* picture = Add<forms::Picture>();
    picture->SetBounds(kPictureLeft, kPictureTop, kPictureSize, kPictureSize);
    picture->SetPicture(picture_);
    picture->OnMouseDown = [this](const forms::MouseEvent& event) {
        Report("picture", event);
        App().Terminate(kExitCode);
    };

    auto* label = Add<forms::Label>();
    label->SetBounds(kLabelLeft, kLabelTop, kLabelWidth, kLabelHeight);
    label->Transparent = true;
    label->Font.Color = forms::clSilver;
    label->Caption = "Smoke test";
    label->OnMouseDown = [this](const forms::MouseEvent& event) { Report("label", event); };

    forms::Timer* timer = AddTimer();
    timer->Interval = close_after_ms;
    timer->OnTimer = [this] { App().Terminate(kExitCode); };
}

void SmokeForm::Report(const std::string& control, const forms::MouseEvent& event) {
    std::printf("%s down %s %d,%d\n", control.c_str(), ButtonName(event.Button), event.X, event.Y);
    // Output to a pipe or file is buffered in blocks; the flush lets a waiting reader see each
    // press at once.
    std::fflush(stdout);
}

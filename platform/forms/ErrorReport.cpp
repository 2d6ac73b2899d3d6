/*
 * Builds a fixed-layout dialog out of labels and pictures whose pixels are computed here, and
 * dismisses it on a key or a click. The constructor fixes the client size, then adds the controls
 * from back to front, because creation order decides what is painted on top. A click spans two
 * handlers that share button_pressed_, and dismissing only clears the open flag.
 */
#include "platform/forms/ErrorReport.h"

#include <algorithm>
#include <cmath>

#include "platform/forms/BuiltinFont.h"
#include "platform/forms/Label.h"
#include "platform/forms/Picture.h"

namespace forms {

namespace {

constexpr int kMinWidth = 200;
constexpr int kMaxWidth = 480;
constexpr int kMessageAreaHeight = 62;
constexpr int kButtonAreaHeight = 41;
constexpr int kIconLeft = 20;
constexpr int kIconTop = 15;
constexpr int kIconSize = 32;
constexpr int kTextLeft = 64;
constexpr int kTextRightMargin = 24;
constexpr int kTextTop = 24;
constexpr int kTextHeight = 13;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonRightMargin = 11;
constexpr int kButtonTextTop = 5;
constexpr char kButtonCaption[] = "OK";

constexpr Color kIconRed = 0xE81123;
constexpr Color kIconKey = 0xFF00FF;  // left out of the icon; its bottom-left pixel
constexpr Color kButtonBorder = 0x0078D7;
constexpr Color kButtonFace = 0xE1E1E1;
constexpr double kIconRadius = 15.5;
constexpr double kCrossHalfLength = 6.0;
constexpr double kCrossHalfThickness = 1.5;

// A red disc with a white cross, drawn here so that no picture file is
// needed, and drawn afresh for each scale factor.
Bitmap ErrorIconAt(int factor) {
    const int side = kIconSize * factor;
    std::vector<Color> pixels(static_cast<std::size_t>(side) * side, kIconKey);
    const double centre = kIconSize / 2.0;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // Takes the middle of the pixel and maps it back to the 32-unit icon, so the shape is
            // the same at every factor: at factor 2, x = 0 gives 0.25 - 16 = -15.75.
            const double dx = (x + 0.5) / factor - centre, dy = (y + 0.5) / factor - centre;
            if (dx * dx + dy * dy > kIconRadius * kIconRadius) {
                continue;
            }
            // Distances from the two diagonals through the centre.
            const double d1 = (dx - dy) / 1.41421356, d2 = (dx + dy) / 1.41421356;
            // Each arm is a bar along one diagonal, 12 units long and 3 thick.
            const bool on_cross = (std::abs(d1) <= kCrossHalfThickness && std::abs(d2) <= kCrossHalfLength) ||
                                  (std::abs(d2) <= kCrossHalfThickness && std::abs(d1) <= kCrossHalfLength);
            pixels[static_cast<std::size_t>(y) * side + x] = on_cross ? clWhite : kIconRed;
        }
    }
    return Bitmap(side, side, std::move(pixels));
}

Bitmap ErrorIcon() {
    const Bitmap icon = ErrorIconAt(1);
    // The bitmap from ErrorIconAt carries no larger drawing, so its pixels are copied into one
    // that does; AtScale can then have the icon drawn smoothly instead of enlarging its pixels.
    return Bitmap(icon.Width(), icon.Height(), {icon.Pixels().begin(), icon.Pixels().end()}, ErrorIconAt);
}

Bitmap ButtonFace() {
    std::vector<Color> pixels(static_cast<std::size_t>(kButtonWidth) * kButtonHeight, kButtonBorder);
    // Starting at 1 and stopping one short leaves a border one pixel wide.
    for (int y = 1; y + 1 < kButtonHeight; ++y) {
        for (int x = 1; x + 1 < kButtonWidth; ++x) {
            pixels[static_cast<std::size_t>(y) * kButtonWidth + x] = kButtonFace;
        }
    }
    return Bitmap(kButtonWidth, kButtonHeight, std::move(pixels));
}

}  // namespace

ErrorReport::ErrorReport(Application& app, const std::string& caption, const std::string& text) : Form(app) {
    // The window has no way to measure text, so the built-in font's width
    // stands in for it; it is a little wider than the usual dialog font.
    const int width = std::clamp(kTextLeft + BuiltinFont::TextWidth(text) + kTextRightMargin, kMinWidth, kMaxWidth);
    Caption = caption;
    ClientWidth = width;
    ClientHeight = kMessageAreaHeight + kButtonAreaHeight;
    Color = clBtnFace;
    BorderStyle = BorderStyle::bsDialog;
    AccessibleRole = AccessibleRole::Alert;

    auto* message_area = Add<Label>();
    message_area->SetBounds(0, 0, width, kMessageAreaHeight);
    message_area->Color = clWhite;

    auto* icon = Add<Picture>();
    icon->SetBounds(kIconLeft, kIconTop, kIconSize, kIconSize);
    icon->Transparent = true;
    icon->SetPicture(ErrorIcon());

    auto* message = Add<Label>();
    // Only half the right margin is kept free, which leaves the text some slack: at width 388 the
    // label is 312 wide for a measured 300.
    message->SetBounds(kTextLeft, kTextTop, width - kTextLeft - kTextRightMargin / 2, kTextHeight);
    message->Transparent = true;
    message->Caption = text;
    message->Describe(AccessibleRole::Text, "");

    const int button_left = width - kButtonWidth - kButtonRightMargin;
    // Centred in the button area: 62 + (41 - 23) / 2 = 71.
    const int button_top = kMessageAreaHeight + (kButtonAreaHeight - kButtonHeight) / 2;
    auto* button = Add<Picture>();
    button->SetBounds(button_left, button_top, kButtonWidth, kButtonHeight);
    button->SetPicture(ButtonFace());
    button_ = button;
    button->Describe(AccessibleRole::PushButton, kButtonCaption);

    auto* button_text = Add<Label>();
    button_text->SetBounds(button_left, button_top + kButtonTextTop, kButtonWidth, kTextHeight);
    button_text->Transparent = true;
    button_text->Alignment = Alignment::taCenter;
    button_text->Caption = kButtonCaption;

    // The caption lies over the middle of the button and takes the mouse there, so both controls
    // get the same handlers. The form owns them, so the captured pointer stays valid as long as
    // the form does.
    for (Control* part : {static_cast<Control*>(button), static_cast<Control*>(button_text)}) {
        part->OnMouseDown = [this](const MouseEvent& e) { ButtonDown(e); };
        part->OnMouseUp = [this, part](const MouseEvent& e) { ButtonUp(*part, e); };
    }
}

void ErrorReport::KeyPressed(Key key) {
    if (key == Key::Enter || key == Key::Space || key == Key::Escape) {
        Dismiss();
    }
}

void ErrorReport::ButtonDown(const MouseEvent& event) {
    if (event.Button == MouseButton::mbLeft) {
        button_pressed_ = true;
    }
}

// Like any push button, it acts when the left button comes up over it after
// it was pressed there.
void ErrorReport::ButtonUp(const Control& source, const MouseEvent& event) {
    // Releasing another button leaves a pending left press as it is.
    if (event.Button != MouseButton::mbLeft || !button_pressed_) {
        return;
    }
    button_pressed_ = false;
    // The event is relative to the control that took the press, which may be the caption, and the
    // release may lie outside it. Going through form coordinates tests the whole button: 3 above
    // the caption's top is still 2 inside the button, as the caption starts 5 down.
    const Rect from = source.FormBounds();
    if (button_->FormBounds().Contains(from.x + event.X, from.y + event.Y)) {
        Dismiss();
    }
}

}  // namespace forms

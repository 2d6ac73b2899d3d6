/*
 * Draws the window's pictures and the icon from a gradient, flat ellipses, lit buttons and text in
 * the built-in font. The window pictures give their shapes in units of factor 1 and wrap the
 * shaders in Image::Scaled, while canvas sizes and text positions are multiplied by the factor
 * directly, so both must use the same one. The icon is laid out in pixels instead. A shader sets a
 * colour and returns true inside its shape, and returns false outside it. Later layers cover
 * earlier ones, so the order of calls matters.
 */
#include "resources/generator/Pictures.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "platform/forms/BuiltinFont.h"

namespace resgen {

namespace {

constexpr Rgba kBlack{0, 0, 0, 255};
constexpr Rgba kGradientLight{150, 222, 210, 255};
constexpr Rgba kGradientDark{6, 14, 16, 255};
constexpr Rgba kBlueGreen{24, 150, 150, 255};
constexpr Rgba kRed{200, 30, 24, 255};
constexpr Rgba kGreen{30, 170, 50, 255};
constexpr Rgba kNameGrey{176, 180, 180, 255};
constexpr Rgba kCreditsText{200, 228, 224, 255};
constexpr Rgba kDisplay{8, 24, 26, 255};
constexpr Rgba kDisplayDigits{150, 240, 220, 255};

// How fast the background darkens along its diagonal: above 1 it stays light
// longer, so that the black counter texts on its left half remain readable.
constexpr double kGradientCurve = 2.0;

constexpr int kBackgroundWidth = 121;
constexpr int kBackgroundHeight = 104;
constexpr int kCreditsWidth = 747;
constexpr int kCreditsHeight = 16;
constexpr int kSwitchWidth = 38;
constexpr int kSwitchHeight = 16;
constexpr std::string_view kProgramName = "Tovrel";
constexpr std::string_view kCreditsLine =
    "Tovrel - counts how often it is loaded and on how many days.   "
    "Written by the Tovrel developers.   Thanks for using it!";

// Clamping comes before the cast because lit colours overshoot: at the peak of the gloss, a green
// of 150 comes to about 150 * 1.08 + 178.5 = 340, which must end as 255 and not wrap around.
std::uint8_t Channel(double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); }

// The result is opaque whatever the alpha of the two colours.
Rgba Lerp(Rgba from, Rgba to, double t) {
    return Rgba{Channel(from.r + (to.r - from.r) * t), Channel(from.g + (to.g - from.g) * t),
                Channel(from.b + (to.b - from.b) * t), 255};
}

// A flat ellipse, for the black beds under the controls.
Image::Shader Ellipse(double cx, double cy, double rx, double ry, Rgba color) {
    // Captures by value, since the shader is run after this function has returned.
    return [=](double x, double y, Rgba& out) {
        const double u = (x - cx) / rx, v = (y - cy) / ry;
        if (u * u + v * v > 1) {
            return false;
        }
        out = color;
        return true;
    };
}

// An ellipse lit from the upper left like a rounded button: a soft shade
// towards the lower right, a darker rim and a small glossy highlight.
Image::Shader Button(double cx, double cy, double rx, double ry, Rgba color) {
    return [=](double x, double y, Rgba& out) {
        const double u = (x - cx) / rx, v = (y - cy) / ry;
        const double d2 = u * u + v * v;
        if (d2 > 1) {
            return false;
        }
        // The disc is shaded as a half sphere, this being the normal's part towards the viewer.
        // The return above keeps the root's argument from going negative.
        const double nz = std::sqrt(1 - d2);
        // Roughly a unit vector towards the light; y grows downwards, so negative x and y mean
        // upper left.
        constexpr double lx = -0.45, ly = -0.6, lz = 0.66;
        const double diffuse = std::max(0.0, u * lx + v * ly + nz * lz);
        // The half vector between the light and the viewer, for the gloss.
        const double hl = std::sqrt(lx * lx + ly * ly + (lz + 1) * (lz + 1));
        // The power keeps the highlight small: a cosine of 0.95 already drops to about 0.13.
        const double gloss = std::pow(std::max(0.0, (u * lx + v * ly + nz * (lz + 1)) / hl), 40);
        const double rim = d2 > 0.8 ? 0.75 : 1.0;
        // Ranges from about 0.26 on the unlit rim to 1.15 facing the light.
        const double light = (0.35 + 0.8 * diffuse) * rim;
        out = Rgba{Channel(color.r * light + 255 * 0.7 * gloss), Channel(color.g * light + 255 * 0.7 * gloss),
                   Channel(color.b * light + 255 * 0.7 * gloss), 255};
        return true;
    };
}

Image Switch(Rgba color, int scale) {
    Image image(kSwitchWidth * scale, kSwitchHeight * scale, kBlack);
    image.Paint(Image::Scaled(
        Button(kSwitchWidth / 2.0, kSwitchHeight / 2.0, kSwitchWidth / 2.0 - 0.5, kSwitchHeight / 2.0 - 0.5, color),
        scale));
    return image;
}

}  // namespace

Image Background(int scale) {
    Image image(kBackgroundWidth * scale, kBackgroundHeight * scale, kBlack);
    image.Fill(Image::Scaled(
        [](double x, double y, Rgba& out) {
            // Halfway along the diagonal t is 0.5, which the curve turns into 0.25, so red is 114
            // there instead of 78.
            const double t = (x + y) / (kBackgroundWidth + kBackgroundHeight);
            out = Lerp(kGradientLight, kGradientDark, std::pow(t, kGradientCurve));
            return true;
        },
        scale));
    // The beds of the reset button with the author icon and of the switch.
    image.Paint(Image::Scaled(Ellipse(9, 9, 28, 28, kBlack), scale));
    image.Paint(Image::Scaled(Ellipse(91, 18, 23, 11.5, kBlack), scale));
    const int name_width = forms::BuiltinFont::TextWidth(kProgramName);
    image.Text((kBackgroundWidth - name_width - 4) * scale,
               (kBackgroundHeight - forms::BuiltinFont::kGlyphHeight - 4) * scale, kProgramName, kNameGrey, scale);
    return image;
}

Image AuthorIcon(int scale) {
    Image image(20 * scale, 18 * scale, kBlack);
    image.Paint(Image::Scaled(Button(10, 9, 8.5, 8.5, kBlueGreen), scale));
    return image;
}

Image ResetButton(int scale) {
    Image image(13 * scale, 12 * scale, kBlack);
    image.Paint(Image::Scaled(Button(6.5, 6, 5.5, 5.5, kBlueGreen), scale));
    return image;
}

Image Credits(int scale) {
    Image image(kCreditsWidth * scale, kCreditsHeight * scale, kBlack);
    const int width = forms::BuiltinFont::TextWidth(kCreditsLine);
    // Halving before scaling drops an odd unit at factor 1, so the text sits at the same place in
    // proportion at every factor.
    image.Text((kCreditsWidth - width) / 2 * scale, (kCreditsHeight - forms::BuiltinFont::kGlyphHeight) / 2 * scale,
               kCreditsLine, kCreditsText, scale);
    return image;
}

Image RedSwitch(int scale) { return Switch(kRed, scale); }

Image GreenSwitch(int scale) { return Switch(kGreen, scale); }

// Takes a side in pixels, not a scale factor.
Image Icon(int side) {
    Image image(side, side, Rgba{});
    const double centre = side / 2.0;
    image.Paint(Button(centre, centre, centre - 0.5, centre - 0.5, kBlueGreen));

    // A small counter display across the middle of the disc.
    const int scale = std::max(1, side / 24);
    constexpr std::string_view kDigits = "12";
    // The text is measured at factor 1. A side of 32 gives scale 1 and 48 gives 2; below 24 the
    // division yields 0, hence the minimum of 1.
    const int text_width = forms::BuiltinFont::TextWidth(kDigits) * scale;
    const int text_height = forms::BuiltinFont::kGlyphHeight * scale;
    const int pad = 2 * scale;
    const int box_w = text_width + 2 * pad, box_h = text_height + 2 * pad;
    const int box_x = (side - box_w) / 2, box_y = (side - box_h) / 2 + side / 16;
    image.Paint([=](double x, double y, Rgba& out) {
        if (x < box_x || y < box_y || x >= box_x + box_w || y >= box_y + box_h) {
            return false;
        }
        out = kDisplay;
        return true;
    });
    image.Text(box_x + pad, box_y + pad, kDigits, kDisplayDigits, scale);
    return image;
}

}  // namespace resgen

#pragma once

// Where everything in the window is, in pixels of its 121 x 121 client area
// (of the banner strip for the credits). The design and the handlers both
// read these, so that a place is changed in one spot.
//
// Nothing is ever hidden: a control leaves the view by moving right of the
// client area, to a left edge of 130, 136 or 10000, and comes back the same
// way.

namespace tovrel::layout {

struct Bounds {
    int left;
    int top;
    int width;
    int height;
};

struct Place {
    int left;
    int top;
};

inline constexpr int kClientSize = 121;

// Image1: the background; the strip below it is the hint line's.
inline constexpr Bounds kBackground{0, 0, 121, 104};

// Image2: the author icon, and where a press pushes it.
inline constexpr Bounds kAuthorIcon{9, 12, 20, 20};
inline constexpr Place kAuthorIconPressed{7, 10};

// Label1, Label2, Label4: the date and the two counts.
inline constexpr Bounds kDate{11, 48, 54, 13};
inline constexpr Bounds kLoadings{11, 64, 54, 13};
inline constexpr Bounds kDays{11, 80, 54, 13};

// Label3: the stored date, never in view.
inline constexpr Bounds kStoredDate{136, 40, 57, 17};

// Label5: the hint line, 8 pixels wider than the window, and where it waits
// while the banner shows.
inline constexpr Bounds kHintLine{0, 104, 129, 17};
inline constexpr int kHintLineParkedLeft = 10000;

// Image3: the reset button, and where a press pushes it.
inline constexpr Bounds kResetButton{0, 0, 15, 16};
inline constexpr Place kResetButtonPressed{2, 2};

// Image5 and Image6: the switch. The green picture waits right of the view
// and covers the red one exactly when moved to its left edge.
inline constexpr Bounds kRedSwitch{72, 10, 41, 19};
inline constexpr Bounds kGreenSwitch{136, 10, 41, 19};

// Panel1: the banner strip, waiting right of the view; left 0 shows it.
inline constexpr Bounds kBannerStrip{130, 104, 747, 16};
inline constexpr int kBannerStripShownLeft = 0;

// Image4: the credits inside the strip. Each showing starts them just right
// of the window; once they have left the strip they come in again.
inline constexpr Bounds kCredits{0, 0, 747, 16};
inline constexpr int kCreditsStartLeft = 130;
inline constexpr int kCreditsWrapAt = -751;
inline constexpr int kCreditsWrapTo = 129;

}  // namespace tovrel::layout

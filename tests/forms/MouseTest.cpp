/*
 * Plays presses, releases and moves into a form of overlapping controls and checks which control
 * hears each one, and at which coordinates. SetUp hooks every control through Watch, whose
 * handlers append a line to events_. The test body first hands the backend all inputs of a case,
 * then runs the script, and only then compares the log with the expected lines.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <sstream>

#include "platform/forms/Label.h"
#include "platform/forms/Panel.h"
#include "platform/forms/Picture.h"
#include "tests/forms/HeadlessApp.h"

namespace forms::testing {
namespace {

using headless::HeadlessBackend;

// One scripted pointer action; the button is not used for moves.
struct Input {
    PointerKind kind;
    int x;
    int y;
    MouseButton button = MouseButton::mbLeft;
};

struct MouseCase {
    // Also becomes the test's name, so it must be unique and hold only characters that GoogleTest
    // accepts there.
    const char* name;
    std::vector<Input> inputs;
    std::vector<std::string> events;  // "control kind button x,y"
    int scale = 1;                    // the window's; inputs are in its device pixels
};

// Shorthand for the table below, where a bare P is a press but "P" in an event line is the panel.
constexpr auto P = PointerKind::Press;
constexpr auto R = PointerKind::Release;
constexpr auto M = PointerKind::Move;
constexpr auto kRight = MouseButton::mbRight;

// GoogleTest finds this by argument lookup and prints the name instead of the raw bytes of the
// case.
void PrintTo(const MouseCase& c, std::ostream* os) { *os << c.name; }

// A 100 x 100 form. A (0,0 40x40) lies under B (30,30 40x40), which was
// created after it; the panel P (35,35 20x20) was created first and still
// lies over both, with its child C at its top-left corner (5 x 5); D is
// parked right of the client area.
class MouseRouting : public ::testing::TestWithParam<MouseCase> {
protected:
    void SetUp() override {
        form_ = h_.MainForm(100, 100);
        auto* panel = form_->Add<Panel>();
        panel->SetBounds(35, 35, 20, 20);
        Watch(panel, "P");
        // Bounds are relative to the panel, so C covers 35 to 39 of the form each way: a press at
        // 37,37 reaches it as 2,2, while 45,45 misses it and reaches the panel as 10,10.
        Watch(panel->Add<Picture>(), "C")->SetBounds(0, 0, 5, 5);
        Watch(form_->Add<Picture>(), "A")->SetBounds(0, 0, 40, 40);
        Watch(form_->Add<Label>(), "B")->SetBounds(30, 30, 40, 40);
        Watch(form_->Add<Picture>(), "D")->SetBounds(130, 0, 20, 20);
    }

    // Logs all three mouse events of a control under the given name, and returns the control so
    // that the caller can chain SetBounds.
    Control* Watch(Control* control, std::string name) {
        auto log = [this, name](const char* kind) {
            // The name is captured by copy because the handlers run long after Watch has returned.
            return [this, name, kind](const MouseEvent& e) {
                std::ostringstream line;
                line << name << ' ' << kind << ' ' << (e.Button == MouseButton::mbLeft ? 'L' : 'R') << ' ' << e.X << ','
                     << e.Y;
                events_.push_back(line.str());
            };
        };
        control->OnMouseDown = log("down");
        control->OnMouseUp = log("up");
        control->OnMouseMove = log("move");
        return control;
    }

    HeadlessApp h_;
    Form* form_ = nullptr;
    std::vector<std::string> events_;
};

TEST_P(MouseRouting, ReachesTheRightControl) {
    // SetUp has already created the form, but its window opens only during the run, so the scale
    // is still set in time.
    h_.backend->SetScale(GetParam().scale);
    for (const Input& in : GetParam().inputs) {
        switch (in.kind) {
            case P:
                h_.backend->Press(in.x, in.y, in.button);
                break;
            case R:
                h_.backend->Release(in.x, in.y, in.button);
                break;
            case M:
                h_.backend->Move(in.x, in.y);
                break;
        }
    }
    h_.RunScript();
    // Moves carry no meaningful button; compare them without it.
    std::vector<std::string> events;
    for (std::string e : events_) {
        if (e.find(" move ") != std::string::npos) {
            // " move " has 6 characters, so this drops the button letter and the space after it:
            // "A move R 45,45" becomes "A move 45,45".
            e.replace(e.find(" move ") + 6, 2, "");
        }
        events.push_back(e);
    }
    EXPECT_EQ(events, GetParam().events);
}

// Expected coordinates are the pointer's place minus the control's origin, even outside the
// control: A starts at 0,0, so a captured release at 90,90 stays 90,90, while B turns 32,32 into
// 2,2. Only a left press captures; a right release goes to whatever lies under the pointer, unless
// a left press still holds the capture. At factor 2 the device pixel is halved, rounding down,
// before the origin is taken off: 65 gives 32 and then 2 in B, and -1 gives -1.
INSTANTIATE_TEST_SUITE_P(
    Mouse, MouseRouting,
    ::testing::Values(
        MouseCase{"LeftReleaseGoesToThePressedControl", {{P, 10, 10}, {R, 90, 90}}, {"A down L 10,10", "A up L 90,90"}},
        MouseCase{"OtherButtonsCaptureNothing",
                  {{P, 10, 10, kRight}, {R, 45, 45, kRight}},
                  {"A down R 10,10", "P up R 10,10"}},
        MouseCase{"RightReleaseOverNothingGoesNowhere", {{P, 10, 10, kRight}, {R, 90, 90, kRight}}, {"A down R 10,10"}},
        MouseCase{"LaterControlIsOnTop", {{P, 32, 32}, {R, 32, 32}}, {"B down L 2,2", "B up L 2,2"}},
        MouseCase{"PanelLiesOverBoth", {{P, 45, 45}, {R, 45, 45}}, {"P down L 10,10", "P up L 10,10"}},
        MouseCase{"PanelChildOverItsPanel", {{P, 37, 37}, {R, 37, 37}}, {"C down L 2,2", "C up L 2,2"}},
        MouseCase{"DoubleClickIsTwoClicks",
                  {{P, 5, 6}, {R, 5, 6}, {P, 5, 6}, {R, 5, 6}},
                  {"A down L 5,6", "A up L 5,6", "A down L 5,6", "A up L 5,6"}},
        MouseCase{"MovesDuringCaptureGoToTheCaptor",
                  {{P, 10, 10}, {M, 45, 45}, {M, 200, -5}, {R, 45, 45}, {M, 45, 45}},
                  {"A down L 10,10", "A move 45,45", "A move 200,-5", "A up L 45,45", "P move 10,10"}},
        MouseCase{"RightClickDuringCaptureGoesToTheCaptor",
                  {{P, 10, 10}, {P, 45, 45, kRight}, {R, 45, 45, kRight}, {R, 45, 45}},
                  {"A down L 10,10", "A down R 45,45", "A up R 45,45", "A up L 45,45"}},
        MouseCase{"MovesWithoutCaptureFollowThePointer",
                  {{M, 10, 10}, {M, 32, 32}, {M, 99, 99}},
                  {"A move 10,10", "B move 2,2"}},
        MouseCase{"ParkedControlIsNeverHit", {{P, 135, 5}, {R, 135, 5}, {M, 140, 10}}, {}},
        MouseCase{"AtFactorTwoDevicePixelsArriveAsUnits",
                  {{P, 21, 21}, {R, 181, 181}, {M, 65, 65}},
                  {"A down L 10,10", "A up L 90,90", "B move 2,2"},
                  2},
        // Rounding towards zero would put the pixel left of the window on
        // its first column.
        MouseCase{"AtFactorTwoAPixelOutsideStaysOutside",
                  {{P, 1, 1}, {M, -1, -1}, {R, -1, -1}},
                  {"A down L 0,0", "A move -1,-1", "A up L -1,-1"},
                  2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace forms::testing

// The description that a form gives of itself: which controls are showing,
// which changes it tells of, and how an action reaches the handlers.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "platform/forms/Label.h"
#include "platform/forms/Panel.h"
#include "platform/forms/Picture.h"
#include "tests/forms/HeadlessApp.h"
#include "tests/support/AccessibleLines.h"

namespace forms::testing {
namespace {

using headless::AccessibleChange;

using tovrel::test::NodeLine;
using tovrel::test::TreeLines;

// --- Showing --------------------------------------------------------------------

struct ShowingCase {
    // Doubles as the test's name suffix, so it has to be unique in the list and made of letters,
    // digits or underscores, as GoogleTest requires.
    const char* name;
    // Builds controls on a 100 x 100 form and gives the one it describes.
    std::function<Control*(Form&)> build;
    // The showing state expected of the target, compared with its kAccessibleShowing bit.
    bool showing;
    // The expected place in the form's coordinates, also for a control inside a panel. A control
    // that shows is cut to what its form and panel leave of it, while the cases that don't show
    // expect the full, uncut rectangle.
    Rect bounds;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ShowingCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const ShowingCase& c, std::ostream* os) { *os << c.name; }

// The order of these calls matters to the cases: of two plain controls on one form, the one added
// later lies over the earlier one.
Picture* PictureAt(Form& form, Rect r) {
    auto* picture = form.Add<Picture>();
    picture->SetBounds(r.x, r.y, r.width, r.height);
    return picture;
}

Panel* PanelAt(Form& form, Rect r) {
    auto* panel = form.Add<Panel>();
    panel->SetBounds(r.x, r.y, r.width, r.height);
    return panel;
}

// The rectangle is relative to the panel, not to the form: {0, 0, 20, 20} in a panel at 130, 0 is
// described at 130, 0.
Picture* ChildAt(Panel& panel, Rect r) {
    auto* picture = panel.Add<Picture>();
    picture->SetBounds(r.x, r.y, r.width, r.height);
    return picture;
}

class Showing : public ::testing::TestWithParam<ShowingCase> {};

// Describes the target alone, so whatever else a case builds acts as a cover or a container
// without adding a node. The check is queued as a script step because the description exists while
// the window is open.
TEST_P(Showing, FollowsThePlaceAndWhatLiesOver) {
    const ShowingCase& c = GetParam();
    HeadlessApp h;
    Form* form = h.MainForm(100, 100);
    Control* target = c.build(*form);
    target->Describe(AccessibleRole::PushButton, "target");
    h.backend->Then([&] {
        const std::vector<AccessibleNode> nodes = h.backend->MainDescription()->Tree().nodes;
        // ASSERT_EQ leaves just this lambda when it fails, which is enough to keep nodes[0] below
        // from reading an empty vector. The script still runs on.
        ASSERT_EQ(nodes.size(), 1u);
        EXPECT_EQ((nodes[0].states & kAccessibleShowing) != 0, c.showing) << NodeLine(nodes[0]);
        EXPECT_EQ(nodes[0].bounds, c.bounds) << NodeLine(nodes[0]);
    });
    // Runs the queued step. Without this call the expectations above would not be reached and the
    // test would pass unchecked.
    h.RunScript();
}

INSTANTIATE_TEST_SUITE_P(
    Places, Showing,
    ::testing::Values(ShowingCase{"Inside",
                                  [](Form& f) {
                                      return PictureAt(f, {10, 10, 20, 20});
                                  },
                                  true,
                                  {10, 10, 20, 20}},
                      ShowingCase{"AcrossTheRightEdge",
                                  [](Form& f) {
                                      // Reaches from 90 to 110 on a form 100 wide, so 10 of its 20
                                      // units remain and the expected width is 10.
                                      return PictureAt(f, {90, 10, 20, 20});
                                  },
                                  true,
                                  {90, 10, 10, 20}},
                      ShowingCase{"ParkedAt130",
                                  [](Form& f) {
                                      // Starts at 130, past the form's right edge at 100, so no
                                      // part is left to show and the bounds stay as they were set.
                                      return PictureAt(f, {130, 10, 20, 20});
                                  },
                                  false,
                                  {130, 10, 20, 20}},
                      ShowingCase{"ParkedAt10000",
                                  [](Form& f) {
                                      auto* label = f.Add<Label>();
                                      label->SetBounds(10000, 80, 129, 17);
                                      return label;
                                  },
                                  false,
                                  {10000, 80, 129, 17}},
                      ShowingCase{"WhollyUnderALaterControl",
                                  [](Form& f) {
                                      Picture* target = PictureAt(f, {10, 10, 20, 20});
                                      PictureAt(f, {10, 10, 20, 20});
                                      // Gives the first picture, not the cover: the case describes
                                      // what lies underneath.
                                      return target;
                                  },
                                  false,
                                  {10, 10, 20, 20}},
                      ShowingCase{"PartlyUnderALaterControl",
                                  [](Form& f) {
                                      Picture* target = PictureAt(f, {10, 10, 20, 20});
                                      // One unit narrower than the target: it covers x from 10 to
                                      // 28 and leaves the column at 29 free. That strip is enough
                                      // to count as showing, and the bounds are not reduced by the
                                      // cover.
                                      PictureAt(f, {10, 10, 19, 20});
                                      return target;
                                  },
                                  true,
                                  {10, 10, 20, 20}},
                      ShowingCase{"OverAnEarlierControl",
                                  [](Form& f) {
                                      PictureAt(f, {0, 0, 50, 50});
                                      return PictureAt(f, {10, 10, 20, 20});
                                  },
                                  true,
                                  {10, 10, 20, 20}},
                      ShowingCase{"UnderAnEarlierPanel",  // a panel is drawn over every plain control
                                  [](Form& f) {
                                      PanelAt(f, {0, 0, 50, 50});
                                      return PictureAt(f, {10, 10, 20, 20});
                                  },
                                  false,
                                  {10, 10, 20, 20}},
                      ShowingCase{"UnderAControlOverItsPanel",
                                  [](Form& f) {
                                      // The target takes 10 to 30 both ways in the first panel.
                                      // The second panel, added later to the form, spans 0 to 40
                                      // and so hides it, although the two are not siblings.
                                      Picture* target = ChildAt(*PanelAt(f, {0, 0, 50, 50}), {10, 10, 20, 20});
                                      PanelAt(f, {0, 0, 40, 40});
                                      return target;
                                  },
                                  false,
                                  {10, 10, 20, 20}},
                      ShowingCase{"InAPanelClippedByIt",
                                  [](Form& f) {
                                      // The child would reach from 40 to 60, but its panel ends at
                                      // 50, which leaves 10 x 10. The form's own edge at 100 plays
                                      // no part here.
                                      return ChildAt(*PanelAt(f, {0, 0, 50, 50}), {40, 40, 20, 20});
                                  },
                                  true,
                                  {40, 40, 10, 10}},
                      ShowingCase{"InAParkedPanel",
                                  [](Form& f) {
                                      return ChildAt(*PanelAt(f, {130, 0, 50, 50}), {0, 0, 20, 20});
                                  },
                                  false,
                                  {130, 0, 20, 20}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- What is described ------------------------------------------------------------

TEST(Description, ListsDescribedControlsInTheOrderDescribed) {
    HeadlessApp h;
    Form* form = h.MainForm(100, 60);
    // Created first but described last, so that the order of creation and the order of description
    // differ and the test can tell which one decides the ids.
    auto* first_created = form->Add<Picture>();
    first_created->SetBounds(0, 0, 10, 10);
    // A release handler alone is enough for the node to be listed with "action"; the toggle below
    // has just a press handler and gets the same.
    first_created->OnMouseUp = [](const MouseEvent&) {};
    auto* label = form->Add<Label>();
    label->SetBounds(0, 20, 50, 13);
    label->Caption = "42";
    // Has a caption but no Describe call, so it must appear neither as a line nor as a gap in the
    // ids.
    auto* undescribed = form->Add<Label>();
    undescribed->Caption = "not told";
    auto* toggle = form->Add<Picture>();
    toggle->SetBounds(20, 0, 10, 10);
    toggle->OnMouseDown = [](const MouseEvent&) {};
    label->Describe(AccessibleRole::Text, "Count");
    // The third argument is the checked state, which turns up as "checked" in the toggle's line.
    toggle->Describe(AccessibleRole::ToggleButton, "Toggle", true);
    first_created->Describe(AccessibleRole::PushButton, "Button");
    // Described again: the new name, the first place.
    label->Describe(AccessibleRole::Text, "Number");
    h.backend->Then([&] {
        // The window itself comes first as id 0, then the controls from 1 up by their first
        // Describe call: label, toggle, picture. The label's caption is its value, given after the
        // equals sign.
        EXPECT_EQ(TreeLines(*h.backend->MainDescription()),
                  (std::vector<std::string>{
                      "0 Notification \"Tovrel\" showing 0,0 100x60",
                      "1 Text \"Number\" = \"42\" showing 0,20 50x13",
                      "2 ToggleButton \"Toggle\" showing checked 20,0 10x10 action",
                      "3 PushButton \"Button\" showing 0,0 10x10 action",
                  }));
    });
    h.RunScript();
}

// The window is described from the moment it shows until it closes.
TEST(Description, GivenWhileTheWindowIsOpen) {
    HeadlessApp h;
    h.MainForm(40, 40);
    h.backend->Then([&] { EXPECT_NE(h.backend->MainDescription(), nullptr); });
    // Queued after the check above, so that the check still sees an open window.
    h.backend->RequestClose();
    h.RunScript();
    const headless::WindowRecord& window = h.backend->Windows().begin()->second;
    EXPECT_TRUE(window.closed);
    EXPECT_EQ(window.description, nullptr);
    // The description has to be withdrawn before the window closes. The null pointer above can't
    // show that order, since it would look the same either way.
    EXPECT_FALSE(window.closed_while_described);
}

// --- Changes told -------------------------------------------------------------------

// A 100 x 100 form with a described label "a" at 10, 10, an undescribed one,
// a cover that waits outside, and a button whose press makes a case's change.
class Changes : public ::testing::Test {
protected:
    void SetUp() override {
        form_ = h_.MainForm(100, 100);
        label_ = form_->Add<Label>();
        label_->SetBounds(10, 10, 40, 13);
        label_->Caption = "a";
        // The first and only Describe call in this fixture, which makes the label node 1, the id
        // that the expected texts begin with.
        label_->Describe(AccessibleRole::Text, "Label");
        other_ = form_->Add<Label>();
        other_->SetBounds(10, 30, 40, 13);
        // Has the label's height, width and top, so setting Left to 10 covers the label exactly.
        // It must be added after the label to lie over it.
        cover_ = PictureAt(*form_, {130, 10, 40, 13});
        auto* button = PictureAt(*form_, {80, 80, 10, 10});
        // Reads change_ at the time of the press, so one button serves all the cases. A press
        // before change_ is set would call an empty std::function, which throws.
        button->OnMouseDown = [this](const MouseEvent&) { change_(); };
    }

    // The changes told since the first `from`, as "id Value=text" or
    // "id States=bits".
    std::vector<std::string> Told(std::size_t from = 0) const {
        // Events are numbered from the start of the run, so passing the count taken before a
        // change gives what was told after it. An event that isn't a Value change is written as
        // its state bits in decimal.
        std::vector<std::string> told;
        const auto& events = h_.backend->AccessibleEvents();
        for (std::size_t i = from; i < events.size(); ++i) {
            const headless::AccessibleEvent& event = events[i];
            told.push_back(std::to_string(event.id) + (event.change == AccessibleChange::Value
                                                           ? " Value=" + event.value
                                                           : " States=" + std::to_string(event.states)));
        }
        return told;
    }

    HeadlessApp h_;
    Form* form_ = nullptr;
    Label* label_ = nullptr;
    Label* other_ = nullptr;
    Picture* cover_ = nullptr;
    std::function<void()> change_;
};

TEST_F(Changes, OnlyRealChangesOfDescribedControlsAreTold) {
    struct Case {
        const char* name;
        std::function<void()> change;
        std::vector<std::string> told;
    };
    // The cases run in this order in one window and build on each other: "same caption again"
    // needs the "b" before it, "back" needs the label parked at 130, and "covered" needs it at 10
    // again. Adding or moving a case can change what later ones should expect.
    const std::vector<Case> cases = {
        {"caption changed", [&] { label_->Caption = "b"; }, {"1 Value=b"}},
        {"same caption again", [&] { label_->Caption = "b"; }, {}},
        {"changed and back",
         [&] {
             // Both assignments happen within one press and end at the caption already told, so
             // nothing is expected. Telling at each assignment would give "1 Value=c" and "1
             // Value=b".
             label_->Caption = "c";
             label_->Caption = "b";
         },
         {}},
        {"undescribed caption", [&] { other_->Caption = "x"; }, {}},
        {"moved within the window", [&] { label_->Left = 20; }, {}},
        {"parked", [&] { label_->Left = 130; }, {"1 States=0"}},
        {"back, with a new caption",
         [&] {
             // The caption changes while the label is still parked, and both changes are expected
             // after the one press, the value ahead of the state.
             label_->Caption = "d";
             label_->Left = 10;
         },
         {"1 Value=d", "1 States=1"}},
        {"covered", [&] { cover_->Left = 10; }, {"1 States=0"}},
    };
    // Set before the window shows: the description it gets is current, and
    // nothing is told of it.
    label_->Caption = "shown first";
    // Shared by the queued steps through references, so it and the list of cases must live until
    // RunScript returns.
    std::size_t seen = 0;
    // The loop just queues steps; they run later, in RunScript. The lambdas may use c after the
    // loop because it is a reference into cases; a copy made per turn would be gone by then.
    for (const Case& c : cases) {
        h_.backend->Then([&] {
            seen = h_.backend->AccessibleEvents().size();
            change_ = c.change;
        });
        // 85, 85 lies in the button that SetUp puts at 80, 80 with a size of 10 x 10, so the
        // change is made inside a mouse handler, as in a real form.
        h_.backend->Click(85, 85);
        h_.backend->Then([&] { EXPECT_EQ(Told(seen), c.told) << c.name; });
    }
    h_.RunScript();
}

// --- Actions ----------------------------------------------------------------------

// A 100 x 100 form with a described button at 10, 10 (20 x 20) and another
// control; each records the presses and releases that reach it.
class Actions : public ::testing::Test {
public:
    void SetUp() override {
        form_ = h_.MainForm(100, 100);
        button_ = PictureAt(*form_, {10, 10, 20, 20});
        button_->Describe(AccessibleRole::PushButton, "Button");
        Record(*button_, "button");
    }

    void Record(Control& control, const std::string& name) {
        // Takes the name by value, because the handlers outlive this call. Both handlers are
        // replaced, so calling Record again on a control renames it.
        control.OnMouseDown = [this, name](const MouseEvent& e) { Note(name + " down", e); };
        control.OnMouseUp = [this, name](const MouseEvent& e) { Note(name + " up", e); };
    }

    void Note(const std::string& what, const MouseEvent& e) {
        // X and Y count from the control's own corner: the middle of the 20 x 20 button is noted
        // as "button down left 10,10", though it is at 20, 20 on the form.
        heard_.push_back(what + (e.Button == MouseButton::mbLeft ? " left " : " other ") + std::to_string(e.X) + "," +
                         std::to_string(e.Y));
        // Throws after the note is stored, so a failing press is still in heard_. Releases don't
        // throw, which lets a test see the one that follows a failed press.
        if (fail_ && e.Button == MouseButton::mbLeft && what.ends_with("down")) {
            throw std::runtime_error("Broken");
        }
    }

    // These members are public because the functions in IdleCase change the fixture from outside
    // the class.
    HeadlessApp h_;
    Form* form_ = nullptr;
    Picture* button_ = nullptr;
    std::vector<std::string> heard_;
    bool fail_ = false;
};

TEST_F(Actions, ClickTheMiddleThroughTheMouseRouting) {
    // The button is the one described control, hence id 1.
    h_.backend->ActOn(1);
    h_.RunScript();
    EXPECT_EQ(heard_, (std::vector<std::string>{"button down left 10,10", "button up left 10,10"}));
}

// Where another control lies over the middle, the click lands where the
// mouse would still reach the button.
TEST_F(Actions, ClickASpotThatNoOtherControlCovers) {
    // Covers x from 15 to 29 over the button's full height, the middle at 20, 20 included, and
    // leaves the strip from 10 to 14. The click is expected at the button's corner, 0,0. The cover
    // records too, so a click that went astray would show in heard_.
    Record(*PictureAt(*form_, {15, 10, 15, 20}), "cover");
    h_.backend->ActOn(1);
    h_.RunScript();
    EXPECT_EQ(heard_, (std::vector<std::string>{"button down left 0,0", "button up left 0,0"}));
}

struct IdleCase {
    const char* name;
    std::function<void(Actions&)> before;  // runs before the window shows
};

void PrintTo(const IdleCase& c, std::ostream* os) { *os << c.name; }

// Actions already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class IdleAction : public Actions, public ::testing::WithParamInterface<IdleCase> {};

TEST_P(IdleAction, DoesNothing) {
    GetParam().before(*this);
    // A marker in the record: anything the action reached would be noted behind it and no longer
    // leave it last. Entries from a case's own preparation, such as the press on "other", come
    // before it and don't disturb the check.
    h_.backend->Then([&] { heard_.push_back("the action"); });
    h_.backend->ActOn(1);
    h_.backend->Then([&] { EXPECT_EQ(heard_.back(), "the action"); });
    h_.RunScript();
    EXPECT_TRUE(h_.backend->Dialogs().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, IdleAction,
                         ::testing::Values(IdleCase{"Parked", [](Actions& a) { a.button_->Left = 130; }},
                                           IdleCase{"WhollyCovered",
                                                    [](Actions& a) {
                                                        PictureAt(*a.form_, {0, 0, 50, 50});
                                                    }},
                                           IdleCase{"WithoutPressOrReleaseHandler",
                                                    [](Actions& a) {
                                                        // Both have to go, since either handler alone would
                                                        // give the button an action.
                                                        a.button_->OnMouseDown = a.button_->OnMouseUp = nullptr;
                                                    }},
                                           // A left button held on another control keeps the mouse.
                                           IdleCase{"WhileTheMouseHoldsAnotherControl",
                                                    [](Actions& a) {
                                                        a.Record(*PictureAt(*a.form_, {50, 50, 20, 20}), "other");
                                                        // Pressed without a release, so "other" still holds
                                                        // the mouse when the action arrives.
                                                        a.h_.backend->Press(55, 55);
                                                    }}),
                         [](const auto& info) { return std::string(info.param.name); });

// An error in a handler goes to the one error report, and while that is
// open the window takes no action, as it takes no click.
TEST_F(Actions, ErrorGoesToTheReportThatThenHoldsTheWindow) {
    fail_ = true;
    h_.backend->ActOn(1);
    h_.backend->Then([&] {
        ASSERT_EQ(h_.backend->OpenDialogs(), 1);
        // The exception says "Broken"; the report adds the full stop.
        EXPECT_EQ(h_.backend->Dialogs().front()->message, "Broken.");
        EXPECT_EQ(h_.backend->ReportDescription()->Tree().window.role, AccessibleRole::Alert);
    });
    // Sent while the report is open, so it must leave no trace: the final record holds one press
    // and one release, not two of each.
    h_.backend->ActOn(1);
    h_.backend->ActInReport("OK");
    h_.backend->Then([&] { EXPECT_EQ(h_.backend->OpenDialogs(), 0); });
    h_.RunScript();
    // The action's release still comes once the report is dismissed.
    EXPECT_EQ(heard_, (std::vector<std::string>{"button down left 10,10", "button up left 10,10"}));
}

}  // namespace
}  // namespace forms::testing

#include "window/TForm1.h"

#include <span>

#include "platform/rtl/Locale.h"
#include "resources/Resources.h"
#include "window/EmbeddedPicture.h"
#include "window/Layout.h"

namespace tovrel {

TForm1* Form1 = nullptr;

namespace {

constexpr int kCloseIntervalMs = 2000;
constexpr int kBannerIntervalMs = 1;

// What a screen reader says of each control. The hint line's texts say what
// the values mean, but a reader must not speak the date's grave accent, so
// its name has an apostrophe.
constexpr char kDateName[] = "Today's Date";
constexpr char kLoadingsName[] = "Number Of Loadings";
constexpr char kDaysName[] = "Number Of Days";
constexpr char kSwitchName[] = "The Switch";
constexpr char kResetName[] = "Reset Numbers";
constexpr char kAuthorName[] = "Author Of The Program";
constexpr char kHintLineName[] = "Hint";

void Place(forms::Control& control, const layout::Bounds& bounds) {
    control.SetBounds(bounds.left, bounds.top, bounds.width, bounds.height);
}

}  // namespace

TForm1::TForm1(forms::Application& app) : Form(app) {
    BorderStyle = forms::BorderStyle::bsNone;
    ClientWidth = layout::kClientSize;
    ClientHeight = layout::kClientSize;
    Color = forms::clBlack;
    Font = forms::Font{"MS Sans Serif", 11, forms::clWindowText};
    icon_ = EmbeddedPicture(resources::Icon32());
    Icon = &icon_;

    CreateControls();
    ConnectHandlers();
    DescribeControls();
    OnCreate = [this] { FormCreate(); };
}

void TForm1::CreateControls() {
    const auto add_picture = [this](const layout::Bounds& bounds, std::span<const resources::Drawing> drawings) {
        forms::Picture* picture = Add<forms::Picture>();
        Place(*picture, bounds);
        picture->Transparent = true;
        picture->SetPicture(EmbeddedPicture(drawings));
        return picture;
    };
    const auto add_count_label = [this](const layout::Bounds& bounds, const char* caption) {
        forms::Label* label = Add<forms::Label>();
        Place(*label, bounds);
        label->Transparent = true;
        label->Caption = caption;
        return label;
    };

    Image1 = Add<forms::Picture>();
    Place(*Image1, layout::kBackground);
    Image1->AutoSize = true;
    Image1->SetPicture(EmbeddedPicture(resources::Background()));

    Image2 = add_picture(layout::kAuthorIcon, resources::AuthorIcon());
    Label1 = add_count_label(layout::kDate, "00.00.00");
    Label2 = add_count_label(layout::kLoadings, "0");

    Label3 = Add<forms::Label>();
    Place(*Label3, layout::kStoredDate);
    Label3->Color = forms::clCaptionText;
    Label3->Caption = "Label3";

    Label4 = add_count_label(layout::kDays, "0");

    Label5 = Add<forms::Label>();
    Place(*Label5, layout::kHintLine);
    Label5->Alignment = forms::Alignment::taCenter;
    Label5->Color = forms::clBlack;
    Label5->Font.Color = forms::clSilver;

    Image3 = add_picture(layout::kResetButton, resources::ResetButton());
    Image5 = add_picture(layout::kRedSwitch, resources::RedSwitch());
    Image6 = add_picture(layout::kGreenSwitch, resources::GreenSwitch());

    Panel1 = Add<forms::Panel>();
    Place(*Panel1, layout::kBannerStrip);
    Panel1->Color = forms::clBlack;

    Image4 = Panel1->Add<forms::Picture>();
    Place(*Image4, layout::kCredits);
    Image4->SetPicture(EmbeddedPicture(resources::Credits()));

    // The close timer counts from here, while the design is still loading.
    Timer1 = AddTimer();
    Timer1->Interval = kCloseIntervalMs;
    Timer1->Enabled = true;

    Timer2 = AddTimer();
    Timer2->Enabled = false;
    Timer2->Interval = kBannerIntervalMs;
}

void TForm1::ConnectHandlers() {
    const auto on = [this](void (TForm1::*handler)()) {
        return [this, handler](const forms::MouseEvent&) { (this->*handler)(); };
    };
    Image1->OnMouseMove = on(&TForm1::Image1MouseMove);
    Image2->OnMouseDown = on(&TForm1::Image2MouseDown);
    Image2->OnMouseUp = on(&TForm1::Image2MouseUp);
    Image2->OnMouseMove = on(&TForm1::Image2MouseMove);
    Label1->OnMouseMove = on(&TForm1::Label1MouseMove);
    Label2->OnMouseMove = on(&TForm1::Label2MouseMove);
    Label4->OnMouseMove = on(&TForm1::Label4MouseMove);
    Image3->OnMouseDown = on(&TForm1::Image3MouseDown);
    Image3->OnMouseUp = on(&TForm1::Image3MouseUp);
    Image3->OnMouseMove = on(&TForm1::Image3MouseMove);
    Image5->OnMouseDown = on(&TForm1::Image5MouseDown);
    Image5->OnMouseMove = on(&TForm1::Image5MouseMove);
    Image6->OnMouseDown = on(&TForm1::Image6MouseDown);
    Image6->OnMouseMove = on(&TForm1::Image6MouseMove);
    Timer1->OnTimer = [this] { Timer1Timer(); };
    Timer2->OnTimer = [this] { Timer2Timer(); };
}

// In the order a reader meets them: the values as they stand from top to
// bottom, then the switch, the buttons and the hint line. Only one switch
// picture is ever in view, so a reader meets one switch, checked when green.
// The background, the stored date and the credits banner are not described:
// the banner's scrolling picture of text says nothing a reader can follow,
// and the author disc already names what it shows.
void TForm1::DescribeControls() {
    using forms::AccessibleRole;
    Label1->Describe(AccessibleRole::Text, kDateName);
    Label2->Describe(AccessibleRole::Text, kLoadingsName);
    Label4->Describe(AccessibleRole::Text, kDaysName);
    Image5->Describe(AccessibleRole::ToggleButton, kSwitchName, false);
    Image6->Describe(AccessibleRole::ToggleButton, kSwitchName, true);
    Image3->Describe(AccessibleRole::PushButton, kResetName);
    Image2->Describe(AccessibleRole::PushButton, kAuthorName);
    Label5->Describe(AccessibleRole::StatusLine, kHintLineName);
}

CounterTexts TForm1::ShownCounterTexts() const {
    return {Label1->Caption, Label2->Caption, Label3->Caption, Label4->Caption, counter_file_not_read_};
}

void TForm1::ShowCounterTexts(const CounterTexts& texts) {
    Label1->Caption = texts.DateText;
    Label2->Caption = texts.LoadingsText;
    Label3->Caption = texts.StoredDateText;
    Label4->Caption = texts.DaysText;
    counter_file_not_read_ = texts.file_not_read;
}

void TForm1::FormCreate() {
    ApplyToCounterTexts([](CounterTexts& texts) { CountStart(texts, rtl::TodayShortDate()); });
}

}  // namespace tovrel

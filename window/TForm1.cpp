#include "window/TForm1.h"

#include "platform/rtl/Locale.h"
#include "resources/Resources.h"

namespace tovrel {

TForm1* Form1 = nullptr;

namespace {

constexpr int kClientSize = 121;
constexpr int kCloseIntervalMs = 2000;
constexpr int kBannerIntervalMs = 1;

forms::Bitmap DecodeBmp(std::span<const std::uint8_t> bmp) { return forms::Bitmap::FromBmp(bmp); }

}  // namespace

TForm1::TForm1(forms::Application& app) : Form(app) {
    BorderStyle = forms::BorderStyle::bsNone;
    ClientWidth = kClientSize;
    ClientHeight = kClientSize;
    Color = forms::clBlack;
    Font = forms::Font{"MS Sans Serif", 11, forms::clWindowText};
    icon_ = DecodeBmp(resources::Icon32Bmp());
    Icon = &icon_;

    CreateControls();
    ConnectHandlers();
    OnCreate = [this] { FormCreate(); };
}

void TForm1::CreateControls() {
    Image1 = Add<forms::Picture>();
    Image1->SetBounds(0, 0, 121, 104);
    Image1->AutoSize = true;
    Image1->SetPicture(DecodeBmp(resources::BackgroundBmp()));

    Image2 = Add<forms::Picture>();
    Image2->SetBounds(9, 12, 20, 20);
    Image2->Transparent = true;
    Image2->SetPicture(DecodeBmp(resources::AuthorIconBmp()));

    const auto add_count_label = [this](int top, const char* caption) {
        forms::Label* label = Add<forms::Label>();
        label->SetBounds(11, top, 54, 13);
        label->Transparent = true;
        label->Caption = caption;
        return label;
    };
    Label1 = add_count_label(48, "00.00.00");
    Label2 = add_count_label(64, "0");

    Label3 = Add<forms::Label>();
    Label3->SetBounds(136, 40, 57, 17);
    Label3->Color = forms::clCaptionText;
    Label3->Caption = "Label3";

    Label4 = add_count_label(80, "0");

    Label5 = Add<forms::Label>();
    Label5->SetBounds(0, 104, 129, 17);
    Label5->Alignment = forms::Alignment::taCenter;
    Label5->Color = forms::clBlack;
    Label5->Font.Color = forms::clSilver;

    Image3 = Add<forms::Picture>();
    Image3->SetBounds(0, 0, 15, 16);
    Image3->Transparent = true;
    Image3->SetPicture(DecodeBmp(resources::ResetButtonBmp()));

    Image5 = Add<forms::Picture>();
    Image5->SetBounds(72, 10, 41, 19);
    Image5->Transparent = true;
    Image5->SetPicture(DecodeBmp(resources::RedSwitchBmp()));

    Image6 = Add<forms::Picture>();
    Image6->SetBounds(136, 10, 41, 19);
    Image6->Transparent = true;
    Image6->SetPicture(DecodeBmp(resources::GreenSwitchBmp()));

    Panel1 = Add<forms::Panel>();
    Panel1->SetBounds(130, 104, 747, 16);
    Panel1->Color = forms::clBlack;

    Image4 = Panel1->Add<forms::Picture>();
    Image4->SetBounds(0, 0, 747, 16);
    Image4->SetPicture(DecodeBmp(resources::CreditsBmp()));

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

CounterTexts TForm1::ShownCounterTexts() const {
    return {Label1->Caption, Label2->Caption, Label3->Caption, Label4->Caption};
}

void TForm1::ShowCounterTexts(const CounterTexts& texts) {
    Label1->Caption = texts.DateText;
    Label2->Caption = texts.LoadingsText;
    Label3->Caption = texts.StoredDateText;
    Label4->Caption = texts.DaysText;
}

void TForm1::FormCreate() {
    ApplyToCounterTexts([](CounterTexts& texts) { CountStart(texts, rtl::TodayShortDate()); });
}

}  // namespace tovrel

#pragma once

#include <string>

#include "counters/Counting.h"
#include "platform/forms/Application.h"
#include "platform/forms/Bitmap.h"
#include "platform/forms/Form.h"
#include "platform/forms/Label.h"
#include "platform/forms/Panel.h"
#include "platform/forms/Picture.h"
#include "platform/forms/Timer.h"

namespace tovrel {

// The one window: the date and both counts over the background picture, the
// switch that keeps it open, the reset button, the hint line and the credits
// banner. Its handlers are grouped by feature in the sources beside this one.
class TForm1 : public forms::Form {
public:
    explicit TForm1(forms::Application& app);

    // Controls, in the order in which the window creates them.
    forms::Picture* Image1;  // background
    forms::Picture* Image2;  // author icon: shows and hides the banner
    forms::Label* Label1;    // today's date
    forms::Label* Label2;    // number of loadings
    forms::Label* Label3;    // stored date, never in view
    forms::Label* Label4;    // number of days
    forms::Label* Label5;    // hint line
    forms::Picture* Image3;  // reset button
    forms::Picture* Image5;  // red switch
    forms::Picture* Image6;  // green switch
    forms::Panel* Panel1;    // banner strip
    forms::Picture* Image4;  // credits, inside Panel1
    forms::Timer* Timer1;    // close timer
    forms::Timer* Timer2;    // banner timer

    // The releases of the reset button since this was last set to 0.
    int ResetReleaseCount = 0;
    bool BannerShown = false;
    // The millisecond part of the time of day at the last scrolling step.
    int LastBannerMSec = 0;

    // The counter texts, as the four labels show them.
    CounterTexts ShownCounterTexts() const;

    // Start-up.
    void FormCreate();

    // Close timer and switch.
    void Timer1Timer();
    void Image5MouseDown();
    void Image6MouseDown();

    // Reset button.
    void Image3MouseDown();
    void Image3MouseUp();

    // Hint line.
    void SetHintLine(const std::string& text);
    void Image1MouseMove();
    void Image2MouseMove();
    void Label1MouseMove();
    void Label2MouseMove();
    void Label4MouseMove();
    void Image3MouseMove();
    void Image5MouseMove();
    void Image6MouseMove();

    // Credits banner.
    void Image2MouseDown();
    void Image2MouseUp();
    void Timer2Timer();

private:
    void CreateControls();
    void ConnectHandlers();
    void DescribeControls();

    // Runs a counting rule on the texts the labels show and shows the result,
    // also when the rule fails part-way.
    template <class Rule>
    void ApplyToCounterTexts(Rule&& rule);
    void ShowCounterTexts(const CounterTexts& texts);

    forms::Bitmap icon_;
    // Whether start-up could not read the counter file, kept beside the texts
    // that the labels hold: the saves then leave the file as it is.
    bool counter_file_not_read_ = false;
};

// The program's one window, once the application has created it.
extern TForm1* Form1;

template <class Rule>
void TForm1::ApplyToCounterTexts(Rule&& rule) {
    struct ShowOnExit {
        TForm1& form;
        CounterTexts texts;
        ~ShowOnExit() { form.ShowCounterTexts(texts); }
    } shown{*this, ShownCounterTexts()};
    rule(shown.texts);
}

}  // namespace tovrel

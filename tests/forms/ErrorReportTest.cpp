#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>

#include "platform/forms/Picture.h"
#include "platform/forms/Timer.h"
#include "platform/rtl/ConvertError.h"
#include "platform/rtl/IoError.h"
#include "tests/forms/HeadlessApp.h"

namespace forms::testing {
namespace {

TEST(ErrorReport, FullStopRule) {
    struct Case {
        std::string text, report;
    };
    for (const Case& c : {
             Case{"File not found", "File not found."}, Case{"I/O error 32", "I/O error 32."},
             Case{"Already ends.", "Already ends."},
             Case{"Ends in a slash/", "Ends in a slash/."},  // '/' sorts just after '.'
             Case{"Ends in a dash-", "Ends in a dash-"},     // '-' sorts just before it
             Case{"Why?", "Why?."}, Case{"Stop!", "Stop!"},
             Case{"Gr\xC3\xBC\xC3\x9F", "Gr\xC3\xBC\xC3\x9F."},  // bytes above 127 sort after '.'
             Case{"", ""},                                       // no last character, nothing to end
         }) {
        EXPECT_EQ(ReportText(c.text), c.report) << '"' << c.text << '"';
    }
}

// A main window with one control that fails on every press.
class ReportFixture : public ::testing::Test {
protected:
    void SetUp() override {
        form_ = h_.MainForm(50, 50);
        auto* button = form_->Add<Picture>();
        button->SetBounds(0, 0, 20, 20);
        button->OnMouseDown = [this](const MouseEvent&) {
            ++presses_;
            throw rtl::IoError(ENOENT);
        };
        auto* other = form_->Add<Picture>();
        other->SetBounds(30, 30, 20, 20);
        other->OnMouseMove = [this](const MouseEvent&) { ++moves_; };
    }

    std::vector<std::string> Messages() const {
        std::vector<std::string> messages;
        for (const auto* dialog : h_.backend->Dialogs()) {
            messages.push_back(dialog->message);
        }
        return messages;
    }

    HeadlessApp h_;
    Form* form_ = nullptr;
    int presses_ = 0;
    int moves_ = 0;
};

TEST_F(ReportFixture, ShowsTheErrorWithTitleAndFullStop) {
    h_.backend->Click(5, 5);
    h_.backend->Then([this] {
        ASSERT_EQ(h_.backend->OpenDialogs(), 1);
        const WindowSpec& window_spec = h_.backend->Dialogs().front()->window_spec;
        EXPECT_EQ(window_spec.title, "Tovrel");
        EXPECT_EQ(h_.backend->Dialogs().front()->message, "File not found.");
        EXPECT_EQ(window_spec.owner, form_->Window());
        EXPECT_FALSE(window_spec.borderless);
    });
    h_.RunScript();
}

TEST_F(ReportFixture, MainWindowTakesNoMouseWhileOpen) {
    h_.backend->Click(5, 5);
    h_.backend->Click(5, 5);
    h_.backend->Move(40, 40);
    h_.backend->Then([this] {
        EXPECT_EQ(presses_, 1);
        EXPECT_EQ(moves_, 0);
    });
    h_.backend->DismissReport();
    h_.backend->Move(40, 40);
    h_.backend->Click(5, 5);
    h_.RunScript();
    EXPECT_EQ(moves_, 1);
    EXPECT_EQ(presses_, 2);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"File not found.", "File not found."}));
}

// How the box goes away, and what leaves it open.
TEST_F(ReportFixture, Dismissal) {
    struct Case {
        const char* name;
        std::function<void(headless::HeadlessBackend&)> act;
        bool closes;
        int scale = 1;  // the screen's; report clicks are in its device pixels
    };
    const std::vector<Case> cases{
        {"Enter", [](auto& b) { b.PressKey(Key::Enter); }, true},
        {"Space", [](auto& b) { b.PressKey(Key::Space); }, true},
        {"Escape", [](auto& b) { b.PressKey(Key::Escape); }, true},
        {"close button", [](auto& b) { b.RequestClose(); }, true},
        {"click on OK", [](auto& b) { b.ClickInReport(-40, -20); }, true},
        {"other key", [](auto& b) { b.PressKey(Key::Other); }, false},
        {"click beside OK", [](auto& b) { b.ClickInReport(30, -20); }, false},
        // OK's left edge is 86 units left of the box's right edge.
        {"click on OK's left edge at factor 2", [](auto& b) { b.ClickInReport(-171, -40); }, true, 2},
        {"click left of OK at factor 2", [](auto& b) { b.ClickInReport(-173, -40); }, false, 2},
    };
    for (const Case& c : cases) {
        HeadlessApp h;
        h.backend->SetScale(c.scale);
        Form* form = h.MainForm(50, 50);
        form->Add<Picture>()->SetBounds(0, 0, 50, 50);
        form->Controls().front()->OnMouseDown = [](const MouseEvent&) { throw rtl::ConvertError("x", "integer"); };
        h.backend->Click(5, 5);
        c.act(*h.backend);
        h.backend->Then([&] { EXPECT_EQ(h.backend->OpenDialogs(), c.closes ? 0 : 1) << c.name; });
        h.RunScript();
        const headless::WindowRecord& report = *h.backend->Dialogs().front();
        EXPECT_EQ(report.pixels.width, report.window_spec.width * c.scale) << c.name;
        EXPECT_EQ(report.pixels.height, report.window_spec.height * c.scale) << c.name;
    }
}

// A failing timer while its report is open is not shown again; after the
// box is dismissed the next failure is.
TEST(ErrorReport, OneBoxAtATime) {
    HeadlessApp h;
    Form* form = h.MainForm(10, 10);
    Timer* timer = form->AddTimer();
    timer->Interval = 100;
    timer->OnTimer = [] { throw std::runtime_error("Disk full"); };
    h.backend->AdvanceTo(550);
    h.backend->Then([&] { EXPECT_EQ(h.backend->Dialogs().size(), 1u); });
    h.backend->DismissReport();
    h.backend->AdvanceTo(650);
    h.RunScript();
    ASSERT_EQ(h.backend->Dialogs().size(), 2u);
    EXPECT_EQ(h.backend->Dialogs()[1]->opened_at, 600);
    EXPECT_EQ(h.backend->OpenDialogs(), 1);
}

// A form whose creation fails, and a close timer that ends the process.
class FailingStart : public Form {
public:
    explicit FailingStart(Application& app) : Form(app) {
        ClientWidth = 121;
        ClientHeight = 121;
        BorderStyle = BorderStyle::bsNone;
        Timer* close = AddTimer();
        close->Interval = 2000;
        close->OnTimer = [&app] { app.Terminate(0); };
        OnCreate = [] { throw rtl::IoError(ENOENT); };
    }
};

// The report of a failed start comes before the main window; left open, it
// goes with the process when the close timer ends it.
TEST(ErrorReport, FailedStart) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> dismiss_at;
        bool main_shown;
    };
    for (const Case& c : {Case{"left open", std::nullopt, false}, Case{"dismissed", 500, true}}) {
        HeadlessApp h;
        if (c.dismiss_at) {
            h.backend->AdvanceTo(*c.dismiss_at);
            h.backend->DismissReport();
        }
        h.backend->AdvanceTo(2000);
        const auto exit = h.RunScript([&] {
            h.app->CreateForm<FailingStart>();
            EXPECT_FALSE(h.backend->Windows().begin()->second.shown) << c.name;
            h.app->Run();
        });
        ASSERT_TRUE(exit.has_value()) << c.name;
        EXPECT_EQ(exit->code, 0) << c.name;
        EXPECT_EQ(exit->time_ms, 2000) << c.name;
        ASSERT_EQ(h.backend->Dialogs().size(), 1u) << c.name;
        EXPECT_EQ(h.backend->Dialogs().front()->message, "File not found.") << c.name;
        EXPECT_EQ(h.backend->Windows().begin()->second.shown, c.main_shown) << c.name;
        // The records show the screen at the moment of the exit.
        EXPECT_EQ(h.backend->OpenDialogs(), c.main_shown ? 0 : 1) << c.name;
    }
}

}  // namespace
}  // namespace forms::testing

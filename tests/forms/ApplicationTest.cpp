#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <source_location>
#include <string>

#include "platform/forms/Timer.h"
#include "tests/forms/HeadlessApp.h"

namespace forms::testing {
namespace {

TEST(Application, MainWindowIsShownByRunOnly) {
    HeadlessApp h;
    Form* form = h.MainForm(121, 121);
    h.backend->Then([&] {
        ASSERT_EQ(h.backend->Windows().size(), 1u);
        const headless::WindowRecord& main = h.backend->Windows().begin()->second;
        EXPECT_TRUE(main.shown);
        EXPECT_EQ(main.window_spec.width, 121);
        EXPECT_EQ(main.window_spec.height, 121);
        EXPECT_TRUE(main.window_spec.borderless);
        EXPECT_EQ(main.window_spec.owner, kNoWindow);
        EXPECT_EQ(main.window_spec.title, "Tovrel");
    });
    EXPECT_EQ(form->Window(), kNoWindow);
    EXPECT_TRUE(h.backend->Windows().empty());
    h.RunScript();
}

// A close request on the main window ends Run, and nothing ticks after it.
TEST(Application, CloseRequestEndsRun) {
    HeadlessApp h;
    Form* form = h.MainForm(10, 10);
    int ticks = 0;
    form->AddTimer()->OnTimer = [&] { ++ticks; };
    h.backend->AdvanceTo(500);
    h.backend->RequestClose();
    bool returned = false;
    h.RunScript([&] {
        h.app->Run();
        returned = true;
    });
    EXPECT_TRUE(returned);
    EXPECT_EQ(ticks, 0);
    EXPECT_TRUE(h.backend->Windows().begin()->second.closed);
}

// A run that ends before its script does fails, naming what it skipped: a
// check scheduled after the exit must not pass in silence.
TEST(Application, ScriptStepsAfterTheExitFailTheTest) {
    HeadlessApp h;
    Form* form = h.MainForm(10, 10);
    Timer* end = form->AddTimer();
    end->Interval = 100;
    end->OnTimer = [&] { h.app->Terminate(0); };
    h.backend->AdvanceTo(500);
    const auto check_added = std::source_location::current();
    h.backend->Then([] { ADD_FAILURE() << "a check after the exit ran"; }, check_added);
    EXPECT_NONFATAL_FAILURE(h.RunScript(), "check at ApplicationTest.cpp:" + std::to_string(check_added.line()));
}

}  // namespace
}  // namespace forms::testing

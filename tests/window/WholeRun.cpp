/*
 * Runs the program against a headless screen and lets tests look at what came of it. A test writes
 * the counter file and queues its steps first; Run then enters RunTovrel and catches the exception
 * that ends it. ProcessExit is kept in exit_, while ScriptEnd leaves exit_ empty, which tells a
 * test that the program was still running. The remaining methods read the screen's dialogs,
 * windows and description.
 */
#include "tests/window/WholeRun.h"

#include "app/Tovrel.h"
#include "counters/CounterFile.h"
#include "platform/rtl/Locale.h"
#include "tests/support/AccessibleLines.h"
#include "tests/support/HeadlessScript.h"

namespace tovrel::testing {

std::string CounterFileBytes(const std::string& loadings, const std::string& date, const std::string& days) {
    return loadings + "\r\n" + date + "\r\n" + days + "\r\n";
}

std::string ReadCounterFileBytes() { return test::ReadBytes(kCounterFileName).value_or("<missing>"); }

void WriteCounterFileBytes(const std::string& bytes) { test::WriteBytes(kCounterFileName, bytes); }

std::string Today() { return rtl::TodayShortDate(); }

WholeRun::WholeRun() {
    auto screen = std::make_unique<forms::headless::HeadlessBackend>();
    // Taken before the move below empties the unique_ptr; screen_ does not own the backend.
    screen_ = screen.get();
    app_ = std::make_unique<forms::Application>(std::move(screen));
}

void WholeRun::Run() {
    try {
        RunTovrel(*app_);
    } catch (const forms::headless::ProcessExit& exit) {
        exit_ = exit;
    } catch (const forms::headless::ScriptEnd&) {
    }
    // Reached after either ending, so an early exit is checked too.
    test::ExpectWholeScriptRan(*screen_);
}

std::vector<std::string> WholeRun::ReportMessages() const {
    std::vector<std::string> messages;
    for (const auto* dialog : screen_->Dialogs()) {
        messages.push_back(dialog->message);
    }
    return messages;
}

std::vector<std::string> WholeRun::TreeLines() const {
    const forms::AccessibleWindow* description = screen_->MainDescription();
    return description == nullptr ? std::vector<std::string>{} : test::TreeLines(*description);
}

forms::AccessibleNode WholeRun::Node(int id) const {
    const forms::AccessibleWindow* description = screen_->MainDescription();
    if (description != nullptr) {
        for (const forms::AccessibleNode& node : description->Tree().nodes) {
            if (node.id == id) {
                return node;
            }
        }
    }
    // Fails the test without stopping it; the caller goes on with a default node.
    ADD_FAILURE() << "no node " << id << " is described";
    return {};
}

bool WholeRun::WindowShown() const {
    for (const auto& [id, window] : screen_->Windows()) {
        // Reports are passed over; the first other window decides.
        if (!window.dialog) {
            return window.shown;
        }
    }
    return false;
}

}  // namespace tovrel::testing

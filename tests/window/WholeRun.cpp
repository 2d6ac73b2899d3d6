#include "WholeRun.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "app/Tovrel.h"
#include "platform/rtl/Locale.h"
#include "tests/rtl/ScratchDirectory.h"

namespace tovrel::testing {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() : previous_(fs::current_path()) {
    path_ = tovrel::test::MakeUniqueDirectory("tovrel-run-");
    fs::current_path(path_);
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    fs::current_path(previous_, ignored);
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

std::string CounterFileBytes(const std::string& loadings, const std::string& date, const std::string& days) {
    return loadings + "\r\n" + date + "\r\n" + days + "\r\n";
}

std::string ReadCounterFileBytes() {
    std::ifstream in("resetw.dat", std::ios::binary);
    if (!in) return "<missing>";
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteCounterFileBytes(const std::string& bytes) { std::ofstream("resetw.dat", std::ios::binary) << bytes; }

std::string Today() { return rtl::TodayShortDate(); }

WholeRun::WholeRun() {
    auto screen = std::make_unique<forms::headless::HeadlessBackend>();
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
}

std::vector<std::string> WholeRun::ReportMessages() const {
    std::vector<std::string> messages;
    for (const auto* dialog : screen_->Dialogs()) messages.push_back(dialog->window_spec.message);
    return messages;
}

bool WholeRun::WindowShown() const {
    for (const auto& [id, window] : screen_->Windows()) {
        if (window.window_spec.owner == forms::kNoWindow) return window.shown;
    }
    return false;
}

}  // namespace tovrel::testing

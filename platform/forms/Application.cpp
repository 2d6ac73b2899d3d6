#include "platform/forms/Application.h"

#include <algorithm>
#include <cstdlib>
#include <exception>

#include "platform/forms/ErrorReport.h"
#include "platform/forms/FlagScope.h"
#include "platform/forms/Timer.h"

namespace forms {

std::string ReportText(const std::string& error_text) {
    if (!error_text.empty() && static_cast<unsigned char>(error_text.back()) > static_cast<unsigned char>('.')) {
        return error_text + ".";
    }
    return error_text;
}

Application::Application(std::unique_ptr<Backend> backend) : backend_(std::move(backend)) { backend_->SetSink(this); }

Application::~Application() {
    // The forms' timers unregister themselves, so they go while the list is there.
    forms_.clear();
    backend_->SetSink(nullptr);
}

void Application::Initialize() {}

void Application::AdoptForm(std::unique_ptr<Form> form) {
    forms_.push_back(std::move(form));
    Form& adopted = *forms_.back();
    if (adopted.OnCreate) {
        RunHandler(adopted.OnCreate);
    }
}

void Application::Run() {
    Form* main = MainForm();
    if (main == nullptr) {
        return;
    }
    main->Show(kNoWindow);
    running_ = true;
    while (running_) {
        backend_->WaitForEvents();
    }
}

void Application::Terminate(int exit_code) {
    backend_->ExitProcess(exit_code);
    // The compiler does not carry [[noreturn]] through a virtual call.
    std::abort();
}

int Application::TimeOfDayMSec() { return backend_->TimeOfDayMSec(); }

std::int64_t Application::NowMs() { return backend_->NowMs(); }

void Application::RunHandler(const std::function<void()>& action) {
    // Only errors derived from std::exception are reports; anything else, such
    // as a test backend's process exit, passes on.
    try {
        action();
    } catch (const std::exception& error) {
        ShowErrorReport(error.what());
    }
}

void Application::ShowErrorReport(const std::string& text) {
    if (report_open_) {
        return;
    }
    FlagScope open(report_open_);
    for (const auto& form : forms_) {
        form->CancelCapture();
    }

    // The report belongs to the main window even before that is shown, so it
    // gets its window now, without showing it.
    WindowId owner = kNoWindow;
    if (Form* main = MainForm()) {
        main->OpenWindow(kNoWindow);
        owner = main->Window();
    }
    const std::string report = ReportText(text);
    if (backend_->ShowSystemReport(owner, Title, report)) {
        return;
    }

    ErrorReport own_report(*this, Title, report);
    open_report_ = &own_report;
    // Left by an exception, such as the test backend's process exit, the
    // report stays on screen as it was: the process ends and takes it along.
    struct Forget {
        ErrorReport*& open_report;
        ErrorReport& report;
        int exceptions = std::uncaught_exceptions();
        ~Forget() {
            if (std::uncaught_exceptions() > exceptions) {
                report.LeaveWindowOpen();
            }
            open_report = nullptr;
        }
    } forget{open_report_, own_report};
    own_report.Show(owner);
    while (own_report.IsOpen()) {
        backend_->WaitForEvents();
    }
    own_report.Close();
}

void Application::RegisterTimer(Timer* timer) { timers_.push_back(timer); }

void Application::UnregisterTimer(Timer* timer) { std::erase(timers_, timer); }

void Application::RunDueTimers() {
    const std::int64_t now = backend_->NowMs();
    std::vector<Timer*> due;
    for (Timer* timer : timers_) {
        if (timer->Active() && !timer->running_ && timer->due_ <= now) {
            due.push_back(timer);
        }
    }
    std::stable_sort(due.begin(), due.end(), [](const Timer* a, const Timer* b) { return a->due_ < b->due_; });

    for (Timer* timer : due) {
        // An earlier handler may have stopped, re-armed or removed this one.
        if (std::find(timers_.begin(), timers_.end(), timer) == timers_.end()) {
            continue;
        }
        if (!timer->Active() || timer->running_ || timer->due_ > now) {
            continue;
        }
        timer->due_ = backend_->NowMs() + timer->EffectiveInterval();
        const std::function<void()> handler = timer->OnTimer;
        if (!handler) {
            continue;
        }
        RunHandler([timer, &handler] {
            FlagScope running(timer->running_);
            handler();
        });
    }
}

void Application::PaintAll() {
    for (const auto& form : forms_) {
        form->PaintDirty();
    }
    if (open_report_ != nullptr) {
        open_report_->PaintDirty();
    }
}

Form* Application::FormOf(WindowId window) const {
    if (window == kNoWindow) {
        return nullptr;
    }
    if (open_report_ != nullptr && open_report_->Window() == window) {
        return open_report_;
    }
    for (const auto& form : forms_) {
        if (form->Window() == window) {
            return form.get();
        }
    }
    return nullptr;
}

void Application::OnPointer(const PointerInput& input) {
    Form* form = FormOf(input.window);
    // While a report is open it is the only window that takes the mouse.
    if (form == nullptr || (report_open_ && form != open_report_)) {
        return;
    }
    form->RoutePointer(input);
    PaintAll();
}

void Application::OnKey(WindowId window, Key key) {
    if (open_report_ != nullptr && open_report_->Window() == window) {
        open_report_->KeyPressed(key);
    }
}

void Application::OnExpose(WindowId window, const Rect& area) {
    if (Form* form = FormOf(window)) {
        form->Expose(area);
    }
}

void Application::OnScaleChange(WindowId window) {
    if (Form* form = FormOf(window)) {
        form->Rescale();
    }
}

void Application::OnCloseRequest(WindowId window) {
    if (open_report_ != nullptr && open_report_->Window() == window) {
        open_report_->Dismiss();
        return;
    }
    if (report_open_) {
        return;
    }
    Form* form = FormOf(window);
    if (form == nullptr) {
        return;
    }
    if (form == MainForm()) {
        running_ = false;
    }
    form->Close();
}

void Application::OnDeadline() {
    RunDueTimers();
    PaintAll();
}

std::optional<std::int64_t> Application::NextDeadline() {
    std::optional<std::int64_t> next;
    for (const Timer* timer : timers_) {
        if (timer->Active() && !timer->running_ && (!next || timer->due_ < *next)) {
            next = timer->due_;
        }
    }
    return next;
}

}  // namespace forms

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/forms/Backend.h"
#include "platform/forms/Form.h"

namespace forms {

class ErrorReport;
class Timer;

// The application object: the event loop, the timers, the one place where a
// handler's error is caught, and the modal error report.
class Application : private EventSink {
public:
    explicit Application(std::unique_ptr<Backend> backend);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    void Initialize();

    // The caption of every error report, and the main window's title.
    std::string Title;

    // Creates a form; the first one created is the main form. Runs its
    // OnCreate through the error report before returning.
    template <class T, class... Args>
    T* CreateForm(Args&&... args) {
        auto form = std::make_unique<T>(*this, std::forward<Args>(args)...);
        T* raw = form.get();
        AdoptForm(std::move(form));
        return raw;
    }

    // Shows the main form and runs the event loop until the main form is
    // closed.
    void Run();

    // Ends the process at once.
    [[noreturn]] void Terminate(int exit_code);

    // The millisecond part (0..999) of the current time of day.
    int TimeOfDayMSec();
    std::int64_t NowMs();

    // Runs `action`; an error it throws is shown in the error report and goes
    // no further. This is the one place where a handler's error is caught.
    void RunHandler(const std::function<void()>& action);

    // Shows the modal error report for a text and returns when it is
    // dismissed. While a report is open a second one is not shown.
    void ShowErrorReport(const std::string& text);

    // Takes pointer input as if the backend had delivered it: the clicks
    // of assistive technologies' actions take the mouse's way.
    void DeliverPointer(const PointerInput& input) { OnPointer(input); }

    Backend& GetBackend() { return *backend_; }
    Form* MainForm() const { return forms_.empty() ? nullptr : forms_.front().get(); }

    // For Timer.
    void RegisterTimer(Timer* timer);
    void UnregisterTimer(Timer* timer);

private:
    void AdoptForm(std::unique_ptr<Form> form);
    void RunDueTimers();
    void PaintAll();
    // The form (or the open report) that owns a window, or null.
    Form* FormOf(WindowId window) const;

    // EventSink
    void OnPointer(const PointerInput& input) override;
    void OnKey(WindowId window, Key key) override;
    void OnExpose(WindowId window, const Rect& area) override;
    void OnScaleChange(WindowId window) override;
    void OnCloseRequest(WindowId window) override;
    void OnDeadline() override;
    std::optional<std::int64_t> NextDeadline() override;

    std::unique_ptr<Backend> backend_;
    std::vector<std::unique_ptr<Form>> forms_;
    std::vector<Timer*> timers_;
    bool report_open_ = false;
    ErrorReport* open_report_ = nullptr;  // the core's own report while it is open
    bool running_ = false;
};

// The text of an error report: the error's text, with a full stop added when
// its last character sorts after ".".
std::string ReportText(const std::string& error_text);

}  // namespace forms

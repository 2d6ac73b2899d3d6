#include "platform/forms/headless/HeadlessBackend.h"

#include <algorithm>
#include <stdexcept>

#include "platform/forms/BuiltinFont.h"

namespace forms::headless {

namespace {

constexpr int kMsPerSecond = 1000;

}  // namespace

struct HeadlessBackend::Step {
    enum class Kind { Pointer, ReportPointer, Advance, KeyPress, Close, Check };
    Kind kind = Kind::Check;
    PointerInput input;
    forms::Key key = Key::Other;
    bool needs_dialog = false;
    std::int64_t time_ms = 0;
    std::function<void()> check;
};

HeadlessBackend::HeadlessBackend(int time_of_day_msec_at_zero) : tod_offset_(time_of_day_msec_at_zero) {}

HeadlessBackend::~HeadlessBackend() = default;

void HeadlessBackend::AddPointer(PointerKind kind, int x, int y, MouseButton button) {
    Step step;
    step.kind = Step::Kind::Pointer;
    step.input = PointerInput{kNoWindow, kind, button, x, y};
    steps_.push_back(std::move(step));
}

void HeadlessBackend::Press(int x, int y, MouseButton button) { AddPointer(PointerKind::Press, x, y, button); }

void HeadlessBackend::Release(int x, int y, MouseButton button) { AddPointer(PointerKind::Release, x, y, button); }

void HeadlessBackend::Move(int x, int y) { AddPointer(PointerKind::Move, x, y, MouseButton::mbLeft); }

void HeadlessBackend::Click(int x, int y, MouseButton button) {
    Press(x, y, button);
    Release(x, y, button);
}

void HeadlessBackend::AdvanceTo(std::int64_t time_ms) {
    Step step;
    step.kind = Step::Kind::Advance;
    step.time_ms = time_ms;
    steps_.push_back(std::move(step));
}

void HeadlessBackend::AdvanceBy(std::int64_t ms) {
    // Relative to where the script will be by then, not to the clock now.
    std::int64_t base = 0;
    for (const Step& step : steps_)
        if (step.kind == Step::Kind::Advance) base = std::max(base, step.time_ms);
    AdvanceTo(std::max(base, now_) + ms);
}

void HeadlessBackend::DismissReport() {
    Step step;
    step.kind = Step::Kind::KeyPress;
    step.key = Key::Enter;
    step.needs_dialog = true;
    steps_.push_back(std::move(step));
}

void HeadlessBackend::ClickInReport(int x, int y) {
    for (const PointerKind kind : {PointerKind::Press, PointerKind::Release}) {
        Step step;
        step.kind = Step::Kind::ReportPointer;
        step.input = PointerInput{kNoWindow, kind, MouseButton::mbLeft, x, y};
        steps_.push_back(std::move(step));
    }
}

void HeadlessBackend::PressKey(Key key) {
    Step step;
    step.kind = Step::Kind::KeyPress;
    step.key = key;
    steps_.push_back(std::move(step));
}

void HeadlessBackend::RequestClose() {
    Step step;
    step.kind = Step::Kind::Close;
    steps_.push_back(std::move(step));
}

void HeadlessBackend::Then(std::function<void()> check) {
    Step step;
    step.kind = Step::Kind::Check;
    step.check = std::move(check);
    steps_.push_back(std::move(step));
}

bool HeadlessBackend::IsDialog(const WindowRecord& record) {
    return record.window_spec.owner != kNoWindow || !record.window_spec.message.empty();
}

WindowId HeadlessBackend::MainWindow() const {
    for (const auto& [id, record] : windows_)
        if (!IsDialog(record)) return id;
    return kNoWindow;
}

WindowId HeadlessBackend::OpenDialog() const {
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
        if (IsDialog(it->second) && it->second.shown && !it->second.closed) return it->first;
    return kNoWindow;
}

std::vector<const WindowRecord*> HeadlessBackend::Dialogs() const {
    std::vector<const WindowRecord*> dialogs;
    for (const auto& [id, record] : windows_)
        if (IsDialog(record)) dialogs.push_back(&record);
    return dialogs;
}

int HeadlessBackend::OpenDialogs() const {
    int open = 0;
    for (const auto& [id, record] : windows_)
        if (IsDialog(record) && record.shown && !record.closed) ++open;
    return open;
}

const Framebuffer& HeadlessBackend::MainPixels() const {
    const WindowId main = MainWindow();
    if (main == kNoWindow) throw std::logic_error("HeadlessBackend: no main window has been opened");
    return windows_.at(main).pixels;
}

void HeadlessBackend::SetSink(EventSink* sink) { sink_ = sink; }

WindowId HeadlessBackend::OpenWindow(const WindowSpec& window_spec) {
    const WindowId id = next_id_++;
    WindowRecord& record = windows_[id];
    record.window_spec = window_spec;
    record.window_spec.icon = nullptr;  // the caller's bitmap need not outlive the record
    record.opened_at = now_;
    record.pixels.Resize(window_spec.width, window_spec.height);
    return id;
}

void HeadlessBackend::ShowWindow(WindowId window) { windows_.at(window).shown = true; }

void HeadlessBackend::CloseWindow(WindowId window) { windows_.at(window).closed = true; }

void HeadlessBackend::Present(WindowId window, const Framebuffer& pixels, const Rect& area) {
    Framebuffer& shown = windows_.at(window).pixels;
    if (shown.width != pixels.width || shown.height != pixels.height) shown.Resize(pixels.width, pixels.height);
    const Rect r = area.Intersect({0, 0, pixels.width, pixels.height});
    for (int y = r.y; y < r.Bottom(); ++y)
        for (int x = r.x; x < r.Right(); ++x) shown.At(x, y) = pixels.At(x, y);
}

void HeadlessBackend::WaitForEvents() {
    ++wake_ups_;
    if (sink_ == nullptr) throw std::logic_error("HeadlessBackend: no event sink");
    const std::optional<std::int64_t> deadline = sink_->NextDeadline();
    // An overdue deadline comes before anything else, as it would on a real display.
    if (deadline && *deadline <= now_) {
        sink_->OnDeadline();
        return;
    }
    if (next_step_ >= steps_.size()) throw ScriptEnd{now_};
    // Copied: the sink may run nested loops that take further steps.
    const Step step = steps_[next_step_];
    switch (step.kind) {
        case Step::Kind::Advance:
            if (deadline && *deadline <= step.time_ms) {
                now_ = *deadline;
                sink_->OnDeadline();
                return;
            }
            now_ = std::max(now_, step.time_ms);
            ++next_step_;
            return;
        case Step::Kind::Pointer: {
            ++next_step_;
            PointerInput input = step.input;
            input.window = MainWindow();
            // An unmapped window gets no input.
            if (input.window == kNoWindow || !windows_.at(input.window).shown || windows_.at(input.window).closed)
                return;
            sink_->OnPointer(input);
            return;
        }
        case Step::Kind::ReportPointer: {
            ++next_step_;
            PointerInput input = step.input;
            input.window = OpenDialog();
            if (input.window == kNoWindow)
                throw std::logic_error("HeadlessBackend: a click in a report, but none is open");
            const WindowSpec& window_spec = windows_.at(input.window).window_spec;
            if (input.x < 0) input.x += window_spec.width;
            if (input.y < 0) input.y += window_spec.height;
            sink_->OnPointer(input);
            return;
        }
        case Step::Kind::KeyPress:
        case Step::Kind::Close: {
            ++next_step_;
            WindowId target = OpenDialog();
            if (target == kNoWindow && step.needs_dialog)
                throw std::logic_error("HeadlessBackend: DismissReport with no report open");
            if (target == kNoWindow) target = MainWindow();
            if (target == kNoWindow) return;
            if (step.kind == Step::Kind::Close)
                sink_->OnCloseRequest(target);
            else
                sink_->OnKey(target, step.key);
            return;
        }
        case Step::Kind::Check:
            ++next_step_;
            if (step.check) step.check();
            return;
    }
}

int HeadlessBackend::TimeOfDayMSec() { return static_cast<int>((tod_offset_ + now_) % kMsPerSecond); }

void HeadlessBackend::DrawText(Framebuffer& target, const Rect& clip, const Rect& box, std::string_view text,
                               const Font& font, Alignment alignment) {
    BuiltinFont::Draw(target, clip, box, text, font.Color, alignment);
}

bool HeadlessBackend::ShowMessageBox(WindowId, const std::string&, const std::string&) { return false; }

void HeadlessBackend::ExitProcess(int code) { throw ProcessExit{code, now_}; }

}  // namespace forms::headless

/*
 * Plays a scripted run against the event sink on a virtual clock. The script methods append steps;
 * WaitForEvents takes them in order, after any overdue deadline, and TakeStep turns them into
 * input, checks or accessibility actions. Window calls update the records in windows_, where steps
 * look up their target and tests read the outcome. The clock moves only in Advance steps. A run
 * leaves the event loop by exception: ScriptEnd when the steps run out, ProcessExit on an exit,
 * std::logic_error when a step or call does not fit the state.
 */
#include "platform/forms/headless/HeadlessBackend.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "platform/forms/BuiltinFont.h"

namespace forms::headless {

namespace {

constexpr int kMsPerSecond = 1000;

const char* ButtonName(MouseButton button) {
    switch (button) {
        case MouseButton::mbLeft:
            return "left";
        case MouseButton::mbRight:
            return "right";
        case MouseButton::mbMiddle:
            return "middle";
    }
    return "?";
}

}  // namespace

// One script entry, whose kind decides which other fields count: input for the two pointer kinds,
// time_ms for Advance, key and needs_dialog for KeyPress, check for Check, and the window and node
// fields for Action.
struct HeadlessBackend::Step {
    enum class Kind { Pointer, ReportPointer, Advance, KeyPress, Close, Check, Action };
    Kind kind = Kind::Check;
    PointerInput input;
    forms::Key key = Key::Other;
    bool needs_dialog = false;
    std::int64_t time_ms = 0;
    std::function<void()> check;
    // An action: the window it goes to, and its node by name or else by id.
    WindowId (HeadlessBackend::*action_window)() const = nullptr;
    std::string node_name;
    int node_id = 0;
    std::string name;  // what it does and where the test added it
};

HeadlessBackend::HeadlessBackend(int time_of_day_msec_at_zero) : tod_offset_(time_of_day_msec_at_zero) {}

// Stands after the definition of Step, because destroying steps_ needs the complete type.
HeadlessBackend::~HeadlessBackend() = default;

// --- The script ---------------------------------------------------------------

void HeadlessBackend::AddStep(Step step, std::string what, const Where& where) {
    step.name = std::move(what) + " at " + std::filesystem::path(where.file_name()).filename().string() + ":" +
                std::to_string(where.line());
    steps_.push_back(std::move(step));
}

void HeadlessBackend::AddPointer(PointerKind kind, int x, int y, MouseButton button, const Where& where) {
    Step step;
    step.kind = Step::Kind::Pointer;
    // The window is filled in when the step runs, since none need be open while the script is
    // being written.
    step.input = PointerInput{kNoWindow, kind, button, x, y};
    const std::string at = std::to_string(x) + ", " + std::to_string(y);
    switch (kind) {
        case PointerKind::Press:
            AddStep(std::move(step), std::string(ButtonName(button)) + " press at " + at, where);
            break;
        case PointerKind::Release:
            AddStep(std::move(step), std::string(ButtonName(button)) + " release at " + at, where);
            break;
        case PointerKind::Move:
            AddStep(std::move(step), "move to " + at, where);
            break;
    }
}

void HeadlessBackend::Press(int x, int y, MouseButton button, Where where) {
    AddPointer(PointerKind::Press, x, y, button, where);
}

void HeadlessBackend::Release(int x, int y, MouseButton button, Where where) {
    AddPointer(PointerKind::Release, x, y, button, where);
}

void HeadlessBackend::Move(int x, int y, Where where) {
    AddPointer(PointerKind::Move, x, y, MouseButton::mbLeft, where);
}

void HeadlessBackend::Click(int x, int y, MouseButton button, Where where) {
    Press(x, y, button, where);
    Release(x, y, button, where);
}

void HeadlessBackend::AdvanceTo(std::int64_t time_ms, Where where) {
    Step step;
    step.kind = Step::Kind::Advance;
    step.time_ms = time_ms;
    AddStep(std::move(step), "time " + std::to_string(time_ms) + " ms", where);
}

void HeadlessBackend::AdvanceBy(std::int64_t ms, Where where) {
    // Relative to where the script will be by then, not to the clock now.
    std::int64_t base = 0;
    for (const Step& step : steps_) {
        if (step.kind == Step::Kind::Advance) {
            base = std::max(base, step.time_ms);
        }
    }
    // The largest mark counts, as time does not run backwards: with marks 500 and 300 in the
    // script and the clock at 0, AdvanceBy(100) aims at 600.
    AdvanceTo(std::max(base, now_) + ms, where);
}

void HeadlessBackend::DismissReport(Where where) {
    Step step;
    step.kind = Step::Kind::KeyPress;
    step.key = Key::Enter;
    step.needs_dialog = true;
    AddStep(std::move(step), "dismissing the report", where);
}

void HeadlessBackend::ClickInReport(int x, int y, Where where) {
    for (const PointerKind kind : {PointerKind::Press, PointerKind::Release}) {
        Step step;
        step.kind = Step::Kind::ReportPointer;
        step.input = PointerInput{kNoWindow, kind, MouseButton::mbLeft, x, y};
        AddStep(std::move(step), "click in the report at " + std::to_string(x) + ", " + std::to_string(y), where);
    }
}

void HeadlessBackend::PressKey(Key key, Where where) {
    Step step;
    step.kind = Step::Kind::KeyPress;
    step.key = key;
    AddStep(std::move(step), "key press", where);
}

void HeadlessBackend::RequestClose(Where where) {
    Step step;
    step.kind = Step::Kind::Close;
    AddStep(std::move(step), "close request", where);
}

void HeadlessBackend::Then(std::function<void()> check, Where where) {
    Step step;
    step.kind = Step::Kind::Check;
    step.check = std::move(check);
    AddStep(std::move(step), "check", where);
}

void HeadlessBackend::AddAction(WindowId (HeadlessBackend::*target)() const, std::string name, int id,
                                const Where& where) {
    // The target is kept as a lookup function, not as a window id, because the window is found
    // only when the step runs. The id counts only if the name is empty.
    Step step;
    step.kind = Step::Kind::Action;
    step.action_window = target;
    step.node_name = std::move(name);
    step.node_id = id;
    const std::string node = step.node_name.empty() ? "node " + std::to_string(id) : '"' + step.node_name + '"';
    AddStep(std::move(step), "action of " + node, where);
}

void HeadlessBackend::Act(std::string name, Where where) {
    AddAction(&HeadlessBackend::MainWindow, std::move(name), 0, where);
}

void HeadlessBackend::ActOn(int id, Where where) { AddAction(&HeadlessBackend::MainWindow, "", id, where); }

void HeadlessBackend::ActInReport(std::string name, Where where) {
    AddAction(&HeadlessBackend::OpenDialog, std::move(name), 0, where);
}

std::vector<std::string> HeadlessBackend::UnreachedSteps() const {
    std::vector<std::string> names;
    for (std::size_t i = next_step_; i < steps_.size(); ++i) {
        // Time that ran up to its mark, where a tick ended the run, got there.
        const Step& step = steps_[i];
        if (i == next_step_ && step.kind == Step::Kind::Advance && step.time_ms <= now_) {
            continue;
        }
        names.push_back(step.name);
    }
    return names;
}

// --- What happened --------------------------------------------------------------

WindowId HeadlessBackend::MainWindow() const {
    // Ids only grow, so the map's order is the order of opening. Closed windows still count, so
    // the first window stays the main one and pointer steps check its state themselves.
    for (const auto& [id, record] : windows_) {
        if (!record.dialog) {
            return id;
        }
    }
    return kNoWindow;
}

WindowId HeadlessBackend::OpenDialog() const {
    // Searched from the newest, so that with nested reports input goes to the last one opened, and
    // once that closes, to the one before it.
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
        if (it->second.dialog && it->second.shown && !it->second.closed) {
            return it->first;
        }
    }
    return kNoWindow;
}

std::vector<const WindowRecord*> HeadlessBackend::Dialogs() const {
    // The pointers stay valid as more windows open: map entries do not move, and closing a window
    // keeps its record.
    std::vector<const WindowRecord*> dialogs;
    for (const auto& [id, record] : windows_) {
        if (record.dialog) {
            dialogs.push_back(&record);
        }
    }
    return dialogs;
}

int HeadlessBackend::OpenDialogs() const {
    return static_cast<int>(std::count_if(windows_.begin(), windows_.end(), [](const auto& entry) {
        return entry.second.dialog && entry.second.shown && !entry.second.closed;
    }));
}

AccessibleWindow* HeadlessBackend::MainDescription() const {
    const WindowId main = MainWindow();
    return main == kNoWindow ? nullptr : windows_.at(main).description;
}

AccessibleWindow* HeadlessBackend::ReportDescription() const {
    const WindowId report = OpenDialog();
    return report == kNoWindow ? nullptr : windows_.at(report).description;
}

const Framebuffer& HeadlessBackend::MainPixels() const {
    const WindowId main = MainWindow();
    if (main == kNoWindow) {
        throw std::logic_error("HeadlessBackend: no main window has been opened");
    }
    return windows_.at(main).pixels;
}

// --- Backend ----------------------------------------------------------------------

WindowId HeadlessBackend::OpenWindow(const WindowSpec& window_spec) {
    const WindowId id = next_id_++;
    WindowRecord& record = windows_[id];
    record.window_spec = window_spec;
    record.window_spec.icon = nullptr;  // the caller's bitmap need not outlive the record
    // The text noted by ShowSystemReport marks the next window opened as its report. Clearing it
    // keeps later windows from being marked too.
    if (announced_report_) {
        record.dialog = true;
        record.message = std::move(*announced_report_);
        announced_report_.reset();
    }
    record.opened_at = now_;
    // Stored per window, so a later SetScale leaves this one as it is. A window of 200 by 100
    // units at scale 2 gets 400 by 200 pixels.
    record.scale = scale_;
    record.pixels.Resize(window_spec.width * scale_, window_spec.height * scale_);
    return id;
}

void HeadlessBackend::ShowWindow(WindowId window) { windows_.at(window).shown = true; }

void HeadlessBackend::CloseWindow(WindowId window) {
    // The record stays for tests to read and is only marked closed. A description still set here
    // is noted before the pointer is dropped, which shows that it was not taken back first.
    WindowRecord& record = windows_.at(window);
    record.closed = true;
    if (record.description != nullptr) {
        record.closed_while_described = true;
    }
    record.description = nullptr;
}

int HeadlessBackend::ScaleOf(WindowId window) const { return windows_.at(window).scale; }

void HeadlessBackend::Present(WindowId window, const Framebuffer& pixels, const Rect& area) {
    Framebuffer& shown = windows_.at(window).pixels;
    if (shown.width != pixels.width || shown.height != pixels.height) {
        shown.Resize(pixels.width, pixels.height);
    }
    // Only the given area is copied, so a smaller update leaves the other pixels alone. Clipping
    // to the buffer keeps both At() calls in range.
    const Rect r = area.Intersect({0, 0, pixels.width, pixels.height});
    for (int y = r.y; y < r.Bottom(); ++y) {
        for (int x = r.x; x < r.Right(); ++x) {
            shown.At(x, y) = pixels.At(x, y);
        }
    }
}

void HeadlessBackend::WaitForEvents() {
    // Counts every call, including one that ends in ScriptEnd. A call does one thing: it delivers
    // what is due, moves the clock or takes one step.
    ++wake_ups_;
    if (Sink() == nullptr) {
        throw std::logic_error("HeadlessBackend: no event sink");
    }
    // An overdue deadline comes before anything else, as it would on a real display.
    if (DeliverDeadlineIfDue()) {
        return;
    }
    if (next_step_ >= steps_.size()) {
        throw ScriptEnd{now_};
    }
    // Copied: the sink may run nested loops that take further steps.
    const Step step = steps_[next_step_];
    if (step.kind == Step::Kind::Advance) {
        // Time runs to the next deadline on the way, and stops there.
        const std::optional<std::int64_t> deadline = NextDeadline();
        // A deadline on the way does not use up the step, so the next call goes on with the same
        // Advance. From 0 to 250, with deadlines coming due at 100 and 200, the clock stops at
        // 100, at 200 and then at 250, where the step is done.
        if (deadline && *deadline <= step.time_ms) {
            now_ = std::max(now_, *deadline);
            DeliverDeadlineIfDue();
            return;
        }
        now_ = std::max(now_, step.time_ms);
        ++next_step_;
        return;
    }
    // Moved on before the step runs, so that a nested loop started by the sink continues with the
    // following step instead of repeating this one.
    ++next_step_;
    TakeStep(step);
}

void HeadlessBackend::TakeStep(const Step& step) {
    switch (step.kind) {
        case Step::Kind::Pointer: {
            PointerInput input = step.input;
            input.window = MainWindow();
            // An unmapped window gets no input.
            if (input.window == kNoWindow || !windows_.at(input.window).shown || windows_.at(input.window).closed) {
                return;
            }
            // The script gives device pixels and the sink takes units: at scale 2, an x of 51
            // becomes 25, and -1 stays -1, still outside the window.
            const int scale = windows_.at(input.window).scale;
            input.x = PixelToUnit(input.x, scale);
            input.y = PixelToUnit(input.y, scale);
            Sink()->OnPointer(input);
            return;
        }
        case Step::Kind::ReportPointer: {
            PointerInput input = step.input;
            input.window = OpenDialog();
            if (input.window == kNoWindow) {
                throw std::logic_error("HeadlessBackend: a click in a report, but none is open (" + step.name + ")");
            }
            const WindowRecord& report = windows_.at(input.window);
            // The edge offset is in device pixels, so it is applied before the conversion: in a
            // report 200 units wide at scale 2, -1 becomes 399, which is unit 199.
            if (input.x < 0) {
                input.x += report.window_spec.width * report.scale;
            }
            if (input.y < 0) {
                input.y += report.window_spec.height * report.scale;
            }
            input.x = PixelToUnit(input.x, report.scale);
            input.y = PixelToUnit(input.y, report.scale);
            Sink()->OnPointer(input);
            return;
        }
        case Step::Kind::KeyPress:
        case Step::Kind::Close: {
            WindowId target = OpenDialog();
            // An ordinary key press may fall back to the main window, but dismissing a report
            // demands one.
            if (target == kNoWindow && step.needs_dialog) {
                throw std::logic_error("HeadlessBackend: no report is open for " + step.name);
            }
            if (target == kNoWindow) {
                target = MainWindow();
            }
            if (target == kNoWindow) {
                return;
            }
            if (step.kind == Step::Kind::Close) {
                Sink()->OnCloseRequest(target);
            } else {
                Sink()->OnKey(target, step.key);
            }
            return;
        }
        case Step::Kind::Check:
            if (step.check) {
                step.check();
            }
            return;
        case Step::Kind::Action:
            TakeAction(step);
            return;
        case Step::Kind::Advance:
            return;
    }
}

void HeadlessBackend::TakeAction(const Step& step) {
    const WindowId window = (this->*step.action_window)();
    AccessibleWindow* description = window == kNoWindow ? nullptr : windows_.at(window).description;
    if (description == nullptr) {
        throw std::logic_error("HeadlessBackend: no described window for the " + step.name);
    }
    int id = step.node_id;
    if (!step.node_name.empty()) {
        // A negative id means not found. The loop runs on after a match, so of several children
        // with the same name the last one is taken.
        id = -1;
        for (const AccessibleNode* node : description->Tree().Children()) {
            if (node->name == step.node_name) {
                id = node->id;
            }
        }
        if (id < 0) {
            throw std::logic_error("HeadlessBackend: no such node showing for the " + step.name);
        }
    }
    description->DoAction(id);
}

int HeadlessBackend::TimeOfDayMSec() {
    const std::int64_t time_of_day = tod_offset_ + now_;
    // Rounded down to the clock's resolution first, then reduced to the part within the second:
    // with an offset of 990, the clock at 27 and a resolution of 10, 1017 becomes 1010 and the
    // result is 10.
    return static_cast<int>(time_of_day / tod_resolution_ms_ * tod_resolution_ms_ % kMsPerSecond);
}

void HeadlessBackend::DrawText(Framebuffer& target, const Rect& clip, const Rect& box, std::string_view text,
                               const Font& font, Alignment alignment) {
    // The built-in letters grow with the height asked for, so that text
    // scales with its window here as it does on a display.
    BuiltinFont::Draw(target, clip, box, text, font.Color, alignment,
                      std::max(1, font.Height / BuiltinFont::kLineHeight));
}

bool HeadlessBackend::ShowSystemReport(WindowId, const std::string&, const std::string& text) {
    announced_report_ = text;
    return false;
}

void HeadlessBackend::SetAccessible(WindowId window, AccessibleWindow* description) {
    WindowRecord& record = windows_.at(window);
    // Null is accepted in any state, so a description can be taken back from a closed window; a
    // new one needs a window that is shown and still open.
    if (description != nullptr && (!record.shown || record.closed)) {
        throw std::logic_error("HeadlessBackend: a description for a window that is not shown");
    }
    record.description = description;
}

void HeadlessBackend::AccessibleChanged(WindowId window, const AccessibleTree& before, const AccessibleTree& after) {
    const AccessibleWindow* description = windows_.at(window).description;
    if (description == nullptr) {
        throw std::logic_error("HeadlessBackend: a change of a window with no description");
    }
    // Compared by address: the description must already hold the new tree itself when the change
    // is announced, and an equal copy is refused.
    if (&description->Tree() != &after) {
        throw std::logic_error("HeadlessBackend: a change that the description lacks");
    }
    for (const AccessibleNode& node : after.nodes) {
        const AccessibleNode* old = before.Node(node.id);
        // A node new in this pass is compared with a default one, so it is logged only where it
        // differs from that. A node with both value and states changed gives two events, the value
        // first.
        const AccessibleNode was = old ? *old : AccessibleNode{};
        if (node.value != was.value) {
            accessible_events_.push_back({now_, window, node.id, AccessibleChange::Value, node.value, node.states});
        }
        if (node.states != was.states) {
            accessible_events_.push_back({now_, window, node.id, AccessibleChange::States, node.value, node.states});
        }
    }
}

// Throwing keeps the test process alive, and destructors between here and the catch still run.
void HeadlessBackend::ExitProcess(int code) { throw ProcessExit{code, now_}; }

}  // namespace forms::headless

// A window described as Tovrel's is, on the Win32 backend without the form
// library: the accessibility client's counterpart when the backend's bridge
// is tested by itself. It closes after two seconds, unless its switch is on;
// the switch turned off again ends it with exit code 0. A ninth node lies
// parked outside the window.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/forms/Backend.h"

namespace {

// Counted from the end of the setup in Run, not from the start of the process.
constexpr std::int64_t kCloseAfterMs = 2000;
constexpr int kSide = 121;
constexpr int kSwitchId = 4;
constexpr int kResetId = 5;

// Serves as both the description that the backend reads and the sink for its events. Actions
// change children_ first and then announce the change, so a client that asks again on hearing the
// event gets the new state.
class StandIn final : public forms::AccessibleWindow, public forms::EventSink {
public:
    explicit StandIn(forms::Backend& backend) : backend_(backend) {
        using forms::AccessibleRole;
        const unsigned showing = forms::kAccessibleShowing;
        // The ids run from 1 in list order, so a child sits at index id - 1; DoAction relies on
        // this. The last one has no showing state and lies at x 10000, far outside the side of
        // 121.
        children_ = {
            {1, AccessibleRole::Text, "Today's Date", "12/15/2026", showing, {8, 40, 100, 13}, false},
            {2, AccessibleRole::Text, "Number Of Loadings", "42", showing, {8, 60, 100, 13}, false},
            {3, AccessibleRole::Text, "Number Of Days", "8", showing, {8, 80, 100, 13}, false},
            {kSwitchId, AccessibleRole::ToggleButton, "The Switch", "", showing, {82, 10, 17, 17}, true},
            {kResetId, AccessibleRole::PushButton, "Reset", "", showing, {0, 0, 12, 12}, true},
            {6, AccessibleRole::PushButton, "Author", "", showing, {100, 100, 20, 20}, true},
            {7, AccessibleRole::StatusLine, "Hint", "", showing, {0, 108, 121, 13}, false},
            {8, AccessibleRole::Text, "Parked", "0", 0, {10000, 0, 20, 13}, false},
        };
    }

    // Never returns: the loop goes on until Close ends the process. The window must be open before
    // the description is attached, since the attachment goes by its id.
    void Run() {
        forms::WindowSpec window_spec;
        window_spec.width = kSide;
        window_spec.height = kSide;
        window_spec.title = "Tovrel";
        window_ = backend_.OpenWindow(window_spec);
        backend_.ShowWindow(window_);
        backend_.SetAccessible(window_, this);
        deadline_ = backend_.NowMs() + kCloseAfterMs;
        for (;;) backend_.WaitForEvents();
    }

    forms::AccessibleNode DescribeWindow() const override {
        return {forms::kAccessibleWindowId,
                forms::AccessibleRole::Notification,
                "Tovrel",
                "",
                forms::kAccessibleShowing,
                {0, 0, kSide, kSide},
                false};
    }
    std::vector<forms::AccessibleNode> DescribeChildren() const override { return children_; }
    void DoAction(int id) override {
        if (id == kSwitchId) {
            forms::AccessibleNode& toggle = children_[kSwitchId - 1];
            // Flips the state: the first action switches it on and cancels the deadline, so the
            // window stays open. The second switches it off and closes the window.
            toggle.states ^= forms::kAccessibleChecked;
            backend_.AccessibleChanged(window_, id, forms::AccessibleChange::States);
            if ((toggle.states & forms::kAccessibleChecked) == 0) Close();
            deadline_.reset();
        } else if (id == kResetId) {
            // Sets the two counters, 42 and 8 at first, to 1 and announces each separately, so a
            // listener should get one value change per child. The deadline is left as it is.
            for (const int counted : {2, 3}) {
                children_[static_cast<std::size_t>(counted - 1)].value = "1";
                backend_.AccessibleChanged(window_, counted, forms::AccessibleChange::Value);
            }
        }
    }

    // Pointer and key input do nothing here, so the controls change only through DoAction.
    void OnPointer(const forms::PointerInput&) override {}
    void OnKey(forms::WindowId, forms::Key) override {}
    void OnExpose(forms::WindowId, const forms::Rect&) override {}
    void OnScaleChange(forms::WindowId) override {}
    void OnCloseRequest(forms::WindowId) override { Close(); }
    void OnDeadline() override { Close(); }
    // Empty before Run has set it and after the switch was used, which leaves no timed close.
    std::optional<std::int64_t> NextDeadline() override { return deadline_; }

private:
    // Shared by the switch, the deadline and a close request, so each of them ends with exit code
    // 0. The description is detached while the window still exists.
    void Close() {
        backend_.SetAccessible(window_, nullptr);
        backend_.CloseWindow(window_);
        backend_.ExitProcess(0);
    }

    forms::Backend& backend_;
    forms::WindowId window_ = forms::kNoWindow;
    std::vector<forms::AccessibleNode> children_;
    std::optional<std::int64_t> deadline_;
};

}  // namespace

int main() {
    const auto backend = forms::CreateNativeBackend();
    StandIn stand_in(*backend);
    // The sink has to be set before Run, which does not come back.
    backend->SetSink(&stand_in);
    stand_in.Run();
}

// A window of Tovrel's shape with a fixed accessible description, straight
// on the X11 backend: the accessibility bridge's test subject, without the
// form library. Its switch and reset work through their actions only.
//   atspi_fake_window [milliseconds until it closes unless held]

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/forms/Backend.h"

namespace {

using forms::AccessibleNode;
using forms::AccessibleRole;

// Opens one window on the native backend and makes a single object both its accessible description
// and its event sink. The description is built afresh for each request from held_, loadings_ and
// days_, which only DoAction changes; each change is made first and announced through
// AccessibleChanged afterwards. close_at_ carries the end of the run: NextDeadline hands it to the
// backend, and OnDeadline takes the window down and exits. Pointer and key input is ignored.
constexpr int kSize = 121;
constexpr int kDefaultCloseAfterMs = 2000;
constexpr forms::Color kFace = 0xC0C0C0;

// The ids tie the nodes of DescribeChildren to what DoAction receives and what AccessibleChanged
// names, so each must stay unique among them.
enum NodeId { kDate = 1, kLoadings, kDays, kSwitch, kReset, kAuthor, kParked, kHint };

class FakeWindow : public forms::AccessibleWindow, public forms::EventSink {
public:
    FakeWindow(forms::Backend& backend, int close_after_ms) : backend_(backend) {
        window_ = backend_.OpenWindow(forms::WindowSpec{kSize, kSize, "Tovrel", true});
        backend_.SetSink(this);
        backend_.ShowWindow(window_);
        backend_.SetAccessible(window_, this);
        // An absolute time on the backend's clock, not a duration: at 5000 ms with the default of
        // 2000 it becomes 7000.
        close_at_ = backend_.NowMs() + close_after_ms;
    }

    forms::WindowId Window() const { return window_; }

    AccessibleNode DescribeWindow() const override {
        return Node(forms::kAccessibleWindowId, AccessibleRole::Notification, "Tovrel", "", {0, 0, kSize, kSize});
    }

    std::vector<AccessibleNode> DescribeChildren() const override {
        AccessibleNode toggle = Node(kSwitch, AccessibleRole::ToggleButton, "The Switch", "", {80, 8, 24, 24});
        // Checked is the opposite of held_: the switch starts checked with the close pending, and
        // the first press unchecks it and holds the window open.
        if (!held_) toggle.states |= forms::kAccessibleChecked;
        toggle.has_action = true;
        AccessibleNode reset = Node(kReset, AccessibleRole::PushButton, "Reset", "", {0, 0, 12, 12});
        reset.has_action = true;
        AccessibleNode author = Node(kAuthor, AccessibleRole::PushButton, "Author", "", {8, 16, 24, 24});
        author.has_action = true;
        // Parked far to the right of a window 121 wide. Node marks each node as showing, so the
        // state has to be cleared here; the text stays in the list, only not shown.
        AccessibleNode parked = Node(kParked, AccessibleRole::Text, "Credits", "parked", {10000, 0, 100, 13});
        parked.states = 0;
        return {
            Node(kDate, AccessibleRole::Text, "Today's Date", "12/15/2026", {20, 48, 80, 13}),
            Node(kLoadings, AccessibleRole::Text, "Number Of Loadings", loadings_, {20, 64, 80, 13}),
            Node(kDays, AccessibleRole::Text, "Number Of Days", days_, {20, 80, 80, 13}),
            toggle,
            reset,
            author,
            parked,
            Node(kHint, AccessibleRole::StatusLine, "Hint Line", "", {0, 106, 121, 15}),
        };
    }

    void DoAction(int id) override {
        if (id == kSwitch) {
            held_ = !held_;
            // The flag is flipped before this notice, so a description asked for in answer to it
            // already has the new state.
            backend_.AccessibleChanged(window_, kSwitch, forms::AccessibleChange::States);
            // Turned back on, the window closes soon, as the real one does.
            close_at_ = held_ ? std::optional<std::int64_t>() : backend_.NowMs() + 200;
        } else if (id == kReset) {
            loadings_ = days_ = "1";
            backend_.AccessibleChanged(window_, kLoadings, forms::AccessibleChange::Value);
            backend_.AccessibleChanged(window_, kDays, forms::AccessibleChange::Value);
            std::printf("reset\n");
            // Output to a pipe is buffered in blocks, so without the flush a program waiting for
            // this line would not see it yet.
            std::fflush(stdout);
        }
    }

    void OnPointer(const forms::PointerInput&) override {}
    void OnKey(forms::WindowId, forms::Key) override {}
    void OnExpose(forms::WindowId window, const forms::Rect&) override {
        // The buffer is in device pixels: at scale 2 the side is 242.
        const int side = kSize * backend_.ScaleOf(window);
        forms::Framebuffer pixels;
        pixels.Resize(side, side);
        pixels.Fill({0, 0, side, side}, kFace);
        backend_.Present(window, pixels, {0, 0, side, side});
    }
    void OnScaleChange(forms::WindowId) override {}
    void OnCloseRequest(forms::WindowId) override {}
    void OnDeadline() override {
        // The backend holds a plain pointer to this object, so it is withdrawn while the window
        // still exists, and the exit comes last.
        backend_.SetAccessible(window_, nullptr);
        backend_.CloseWindow(window_);
        backend_.ExitProcess(0);
    }
    // Empty while the switch holds the window, so there is then no time at which to close.
    std::optional<std::int64_t> NextDeadline() override { return close_at_; }

private:
    static AccessibleNode Node(int id, AccessibleRole role, std::string name, std::string value, forms::Rect bounds) {
        AccessibleNode node;
        node.id = id;
        node.role = role;
        node.name = std::move(name);
        node.value = std::move(value);
        node.states = forms::kAccessibleShowing;
        node.bounds = bounds;
        return node;
    }

    forms::Backend& backend_;
    forms::WindowId window_ = forms::kNoWindow;
    bool held_ = false;
    std::string loadings_ = "42";
    std::string days_ = "8";
    std::optional<std::int64_t> close_at_;
};

}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is no number, which makes the close due at once.
    const int close_after_ms = argc > 1 ? std::atoi(argv[1]) : kDefaultCloseAfterMs;
    std::unique_ptr<forms::Backend> backend = forms::CreateNativeBackend();
    FakeWindow window(*backend, close_after_ms);
    // The loop has no exit of its own; the process ends in OnDeadline.
    for (;;) backend->WaitForEvents();
}

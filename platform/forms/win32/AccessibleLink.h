#pragma once

// What an object handed to an accessibility client holds of its window. UI
// Automation calls its providers on threads of its own, so every read of
// the description and every action crosses to the windows' thread, where
// the form library lives; once the window is no longer described the link
// answers nothing, however long a client keeps its objects.

#include <functional>
#include <optional>
#include <vector>

#include "platform/forms/Accessible.h"
#include "platform/forms/Backend.h"
#include "platform/forms/win32/UiaInterfaces.h"

namespace forms::win32 {

// Texts and status lines show a value; other nodes have none to give.
inline bool ShowsValue(const AccessibleNode& node) {
    return node.role == AccessibleRole::Text || node.role == AccessibleRole::StatusLine;
}

class AccessibleLink {
public:
    // Messages to the bridge's window on the windows' thread. kReadMessage's
    // lparam points to a ReadRequest; kActMessage's wparam is the node's id
    // and its lparam the window's id.
    static constexpr UINT kReadMessage = WM_APP + 0x41;
    static constexpr UINT kActMessage = WM_APP + 0x42;
    // How long a client's thread waits for the windows' thread, which may be
    // busy but never for long.
    static constexpr UINT kReadTimeoutMs = 5000;

    // The description as it stands, with what places it on the screen.
    struct View {
        AccessibleNode window;
        std::vector<AccessibleNode> children;
        int scale = 1;
        POINT origin{};  // the client area's top left, in screen pixels

        // The window's node for kAccessibleWindowId, else the child's; null
        // for an id that is not described.
        const AccessibleNode* Node(int id) const;
        // Where a node is, in screen pixels.
        RECT ScreenRect(const AccessibleNode& node) const;
        // The showing child before or after `id` (or the first and last for
        // kAccessibleWindowId); 0 for none.
        int NextShowing(int id, bool forward) const;
        // The showing child at a screen point, else kAccessibleWindowId
        // within the client area, else -1.
        int HitTest(int x, int y) const;
    };

    struct ReadRequest {
        const AccessibleLink* link;
        std::optional<View>* view;
    };

    AccessibleLink(HWND hwnd, WindowId window, AccessibleWindow* description, std::function<int()> scale);

    HWND Hwnd() const { return hwnd_; }
    WindowId Window() const { return window_; }

    // Reads the description, from any thread; nothing once it is withdrawn
    // or the windows' thread does not answer.
    std::optional<View> Read() const;
    // Has the node's action run on the windows' thread after this call
    // returns, as a click is; false when the window is gone.
    bool Act(int id) const;

    // For the bridge, on the windows' thread.
    std::optional<View> ReadHere() const;
    AccessibleWindow* Description() const { return description_; }
    void Detach() { description_ = nullptr; }
    void SetThreadWindow(HWND thread_window) { thread_window_ = thread_window; }

private:
    HWND hwnd_;
    WindowId window_;
    AccessibleWindow* description_;
    std::function<int()> scale_;
    HWND thread_window_ = nullptr;
    DWORD thread_id_;
};

}  // namespace forms::win32

#pragma once

// What an object handed to an accessibility client holds of its window. UI
// Automation calls its providers on threads of its own, so every read of
// the description and every action crosses to the windows' thread, where
// the form library lives; once the window is no longer described the link
// answers nothing, however long a client keeps its objects.

#include <functional>
#include <optional>

#include "platform/forms/AccessibleTree.h"
#include "platform/forms/Backend.h"
#include "platform/forms/win32/UiaInterfaces.h"

namespace forms::win32 {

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

    // The description's snapshot, with what places it on the screen.
    struct View {
        AccessibleTree tree;
        int scale = 1;
        POINT origin{};  // the client area's top left, in screen pixels

        AccessiblePlacement Placement() const { return {origin.x, origin.y, scale}; }
        // The node of this id as a reader meets it: the window, or one of its
        // children; null for a parked control or an id not described.
        const AccessibleNode* Reachable(int id) const;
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

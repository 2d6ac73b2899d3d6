#pragma once

// What an object handed to an accessibility client holds of its window.
// Clients are served on threads of COM and UI Automation, never on the
// windows' thread, where the form library lives. They read a copy of the
// description that the windows' thread publishes whenever it may have
// changed, so no read waits on that thread and none can keep it from its
// timers; an action is a message to it, and only a few wait at a time. Once
// the window is no longer described the link answers nothing, however long
// a client keeps its objects.

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/forms/AccessibleTree.h"
#include "platform/forms/Backend.h"
#include "platform/forms/win32/UiaInterfaces.h"

namespace forms::win32 {

class AccessibleLink {
public:
    // The message to the bridge's window on the windows' thread that runs
    // an action: its wparam is the node's id and its lparam the window's id.
    static constexpr UINT kActMessage = WM_APP + 0x42;
    // How many actions may wait for the windows' thread at once; a client
    // that asks for more is told to try again later.
    static constexpr int kMaxQueuedActions = 4;

    enum class ActResult { Queued, Busy, Gone };
    // What a client hears for ActResult::Busy: HRESULT_FROM_WIN32(ERROR_BUSY).
    static constexpr HRESULT kBusy = static_cast<HRESULT>(0x800700AA);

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

    AccessibleLink(HWND hwnd, WindowId window, AccessibleWindow* description, std::function<int()> scale);

    HWND Hwnd() const { return hwnd_; }
    WindowId Window() const { return window_; }

    // Reads the description from any thread, as last published; nothing
    // once it is withdrawn.
    std::optional<View> Read() const;
    // Has the node's action run on the windows' thread after this call
    // returns, as a click is, unless too many already wait or the window is
    // gone.
    ActResult Act(int id) const;
    // What a client hears for Act: S_OK when queued, kBusy when too many
    // wait, and `gone`, each protocol's own code, when the window is gone.
    HRESULT ActResultCode(int id, HRESULT gone) const;

    // For the bridge, on the windows' thread.
    std::optional<View> ReadHere() const;
    // Makes the description as it stands now what clients read.
    void Publish();
    AccessibleWindow* Description() const { return description_; }
    void Detach();
    void SetThreadWindow(HWND thread_window) { thread_window_ = thread_window; }
    // An action left the queue for the windows' thread.
    static void ActionTaken() { --queued_actions_; }

private:
    HWND hwnd_;
    WindowId window_;
    AccessibleWindow* description_;
    std::function<int()> scale_;
    std::atomic<HWND> thread_window_ = nullptr;
    DWORD thread_id_;
    mutable std::mutex published_mutex_;
    std::optional<View> published_;
    // Actions of every window wait in the one queue of the windows' thread.
    static inline std::atomic<int> queued_actions_ = 0;
};

}  // namespace forms::win32

#pragma once

// Bridges the form library's accessible descriptions to Windows: answers
// WM_GETOBJECT for MSAA and UI Automation, and tells both of what changes.
// Nothing is loaded and nothing is described until a client first asks; a
// window's appearing is announced through user32 alone until then.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/forms/win32/AccessibleLink.h"

namespace forms::win32 {

class AccessibilityBridge {
public:
    // `after_action` runs on the windows' thread after each action that a
    // client asked for, as after any other input.
    explicit AccessibilityBridge(std::function<void()> after_action);
    ~AccessibilityBridge();
    AccessibilityBridge(const AccessibilityBridge&) = delete;
    AccessibilityBridge& operator=(const AccessibilityBridge&) = delete;

    // Backend::SetAccessible, with the window's handle and a way to its
    // scale factor.
    void SetAccessible(WindowId window, HWND hwnd, AccessibleWindow* description, std::function<int()> scale);
    // Backend::AccessibleChanged.
    void Changed(WindowId window, const AccessibleTree& before, const AccessibleTree& after);
    // Publishes the descriptions that clients have asked for, as they stand;
    // the backend calls it whenever the windows' thread handled a message
    // or ran the timers, as either may have changed them.
    void Refresh();
    // The answer to WM_GETOBJECT, or nothing where the window is not
    // described or the object is not ours to give.
    std::optional<LRESULT> AnswerGetObject(WindowId window, WPARAM wparam, LPARAM lparam);

private:
    struct Described {
        std::shared_ptr<AccessibleLink> link;
        bool asked = false;  // a client has asked for the window's objects
    };

    static LRESULT CALLBACK ThreadWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    bool MakeThreadWindow();
    void RunAction(WindowId window, int id);

    // Whether a request fits the budget of answers in the current interval.
    bool WithinBudget();
    std::optional<LRESULT> Answer(WindowId window, LONG object_id, WPARAM wparam, LPARAM lparam);

    std::map<WindowId, Described> windows_;
    HWND thread_window_ = nullptr;
    bool answering_ = false;
    ULONGLONG budget_start_ms_ = 0;
    int answers_in_interval_ = 0;
    ULONGLONG spent_in_interval_ms_ = 0;
    std::function<void()> after_action_;
};

}  // namespace forms::win32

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
    // The answer to WM_GETOBJECT, or nothing where the window is not
    // described or the object is not ours to give.
    std::optional<LRESULT> AnswerGetObject(WindowId window, WPARAM wparam, LPARAM lparam);

private:
    struct Described {
        std::shared_ptr<AccessibleLink> link;
    };

    static LRESULT CALLBACK ThreadWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    bool MakeThreadWindow();
    void RunAction(WindowId window, int id);

    std::map<WindowId, Described> windows_;
    HWND thread_window_ = nullptr;
    std::function<void()> after_action_;
};

}  // namespace forms::win32

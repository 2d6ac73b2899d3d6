#pragma once

// What assistive technologies learn of a window: a flat list of described
// controls under the window itself. The form library keeps the description
// (AccessibleTree.h has the snapshot that it hands out); each backend
// bridges it to its system (AT-SPI, UI Automation and MSAA) and knows
// controls only through it.

#include <string>
#include <vector>

#include "platform/forms/Graphics.h"

namespace forms {

enum class AccessibleRole {
    Notification,  // a main window that shows itself briefly and takes no keys
    Alert,         // the error report
    Text,          // a text that shows a value, named by what it means
    StatusLine,    // a line whose text follows the pointer
    PushButton,
    ToggleButton,
};

// Bits of AccessibleNode::states.
enum AccessibleState : unsigned {
    kAccessibleShowing = 1u << 0,  // inside the window's client area
    kAccessibleChecked = 1u << 1,  // a toggle button that is on
};

struct AccessibleNode {
    // Stable for the window's life. The window itself is kAccessibleWindowId;
    // its children count from 1 in the order they are listed.
    int id = 0;
    AccessibleRole role = AccessibleRole::Text;
    std::string name;   // what it is, in the system's code page
    std::string value;  // the text it shows (texts and status lines), else empty
    unsigned states = 0;
    Rect bounds;              // client coordinates in units; the window's is its client area
    bool has_action = false;  // its one action does what a left click does

    bool operator==(const AccessibleNode&) const = default;
};

inline constexpr int kAccessibleWindowId = 0;

struct AccessibleTree;

// The description of one open window, kept by the form library.
class AccessibleWindow {
public:
    // The window and its described controls as the backend was last told
    // of them, after the last pass of the loop; valid until the next pass.
    virtual const AccessibleTree& Tree() const = 0;
    // Runs the node's action as a left click on it, through the mouse
    // routing; an error goes to the error report. Unknown ids do nothing.
    virtual void DoAction(int id) = 0;

protected:
    ~AccessibleWindow() = default;
};

}  // namespace forms

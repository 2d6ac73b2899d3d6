#pragma once

// The events that tell MSAA and UI Automation clients of a described window:
// its appearing, and what a pass of the loop changed in it. Each change is
// worked out from the window's tree before and after the pass; nothing is
// kept here between two. WinEvents go out through user32 alone; UI
// Automation is told only once a client has loaded it.

#include <memory>
#include <utility>

#include "platform/forms/AccessibleTree.h"
#include "platform/forms/win32/AccessibleLink.h"

namespace forms::win32 {

class AccessibleEvents {
public:
    explicit AccessibleEvents(std::shared_ptr<AccessibleLink> link) : link_(std::move(link)) {}

    // The window takes no keyboard, so no focus change tells a screen
    // reader of it: it says it is there as an alert does.
    void Announce(const AccessibleTree& tree) const;
    // What one pass changed. A control that comes into sight joins the
    // window's children and one that is parked leaves them; a pass that
    // changed a showing text says the whole window again, as its appearing
    // did.
    void Changed(const AccessibleTree& before, const AccessibleTree& after) const;

private:
    // A node that is a child before and after the pass (or the window).
    void TellNode(const AccessibleNode& before, const AccessibleNode& after) const;
    void TellJoined(const AccessibleNode& node) const;
    void TellLeft(const AccessibleNode& node) const;
    // UI Automation's notification with the whole window's text, where the
    // system has it.
    void Notify(const AccessibleTree& tree, const char* activity) const;

    std::shared_ptr<AccessibleLink> link_;
};

}  // namespace forms::win32

#pragma once

// One window's accessible description as it stood after a pass of the
// loop: the snapshot that every bridge reads (AT-SPI, UI Automation, MSAA
// and the headless backend's tests). What a reader meets, where a node is
// on the screen and what a reader hears are worked out here, once, so that
// the bridges only translate it into their protocols.

#include <string>
#include <vector>

#include "platform/forms/Accessible.h"
#include "platform/forms/Graphics.h"

namespace forms {

// Where a window's client area lies on the screen, in device pixels, and
// how many device pixels a unit is.
struct AccessiblePlacement {
    int x = 0;
    int y = 0;
    int scale = 1;
};

struct AccessibleTree {
    AccessibleNode window;              // id kAccessibleWindowId; bounds: the client area
    std::vector<AccessibleNode> nodes;  // every described control, parked ones too; id = place + 1

    // The node of this id (the window for kAccessibleWindowId), or null.
    const AccessibleNode* Node(int id) const;
    // The window's children as a reader meets them: the showing controls,
    // in reading order. A parked control is no child: a reader meets the
    // one switch that can be seen, not the one waiting outside the window.
    std::vector<const AccessibleNode*> Children() const;
    // The place of a child among Children(); -1 for a node that is none.
    int IndexInParent(int id) const;
    // Where a node is on the screen; the window's is its client area.
    Rect ScreenRect(const AccessibleNode& node, const AccessiblePlacement& placement) const;
    // What lies at a screen point: the showing control there, else the
    // window inside its client area, else -1.
    int HitTest(int x, int y, const AccessiblePlacement& placement) const;
    // The whole window as one announcement: its name, then each showing
    // text with its value, as sentences.
    std::string Summary() const;

    bool operator==(const AccessibleTree&) const = default;
};

// Texts and status lines show a value; other nodes have none to give.
bool ShowsValue(const AccessibleNode& node);
// What a reader speaks as a node's name: for a text, what it means and what
// it shows, as one sentence (a reader runs the texts of a notification
// together, so the full stop is the pause between two); else its name.
std::string SpokenName(const AccessibleNode& node);
// Whether a node's action would do something now: it has one, and it is
// showing.
bool CanAct(const AccessibleNode& node);

}  // namespace forms

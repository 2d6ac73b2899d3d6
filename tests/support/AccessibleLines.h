/*
 * Turns accessibility nodes into plain text so that a test can compare a whole window description
 * as strings. TreeLines asks the window for its tree and passes the window node and then each
 * control to NodeLine, which takes the role's word from RoleName.
 */
#pragma once

#include <string>
#include <vector>

#include "platform/forms/Accessible.h"
#include "platform/forms/AccessibleTree.h"

namespace tovrel::test {

inline const char* RoleName(forms::AccessibleRole role) {
    switch (role) {
        case forms::AccessibleRole::Notification:
            return "Notification";
        case forms::AccessibleRole::Alert:
            return "Alert";
        case forms::AccessibleRole::Text:
            return "Text";
        case forms::AccessibleRole::StatusLine:
            return "StatusLine";
        case forms::AccessibleRole::PushButton:
            return "PushButton";
        case forms::AccessibleRole::ToggleButton:
            return "ToggleButton";
    }
    // Reached only by a value outside the cases above, so an unlisted role still gives a printable
    // line.
    return "?";
}

// A node as one line that a test can compare whole, for example
// `3 Text "Number Of Days" = "8" showing 11,80 54x13`.
inline std::string NodeLine(const forms::AccessibleNode& node) {
    std::string line = std::to_string(node.id) + " " + RoleName(node.role) + " \"" + node.name + "\"";
    if (!node.value.empty()) {
        line += " = \"" + node.value + "\"";
    }
    // A parked control lacks this word but keeps its bounds: `8 Text "Parked" = "0" 10000,0
    // 20x13`.
    if ((node.states & forms::kAccessibleShowing) != 0) {
        line += " showing";
    }
    if ((node.states & forms::kAccessibleChecked) != 0) {
        line += " checked";
    }
    const forms::Rect& b = node.bounds;
    line += " " + std::to_string(b.x) + "," + std::to_string(b.y) + " " + std::to_string(b.width) + "x" +
            std::to_string(b.height);
    if (node.has_action) {
        line += " action";
    }
    return line;
}

// The window's line, then every described control's (parked ones too) in
// their order.
inline std::vector<std::string> TreeLines(const forms::AccessibleWindow& description) {
    const forms::AccessibleTree& tree = description.Tree();
    // The window takes index 0, so the control at nodes[i] is found at lines[i + 1].
    std::vector<std::string> lines{NodeLine(tree.window)};
    for (const forms::AccessibleNode& node : tree.nodes) {
        lines.push_back(NodeLine(node));
    }
    return lines;
}

}  // namespace tovrel::test

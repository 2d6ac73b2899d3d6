/*
 * Answers questions about one snapshot without changing it. Children() sets what a reader meets:
 * HitTest() and Summary() walk its list, and IndexInParent() counts by the same showing test, so
 * its indexes match that list. Node() also finds hidden controls, as it goes by id alone. The node
 * pointers handed out point into the snapshot, so they last no longer than it and its vector.
 */
#include "platform/forms/AccessibleTree.h"

#include <string_view>

namespace forms {

namespace {

constexpr std::string_view kSentenceEnds = ".!?:";

bool IsShowing(const AccessibleNode& node) { return (node.states & kAccessibleShowing) != 0; }

// Empty text stays empty, and text that already ends in one of kSentenceEnds gets no second mark:
// "Ready" becomes "Ready.", "Ready!" stays.
std::string Sentence(std::string text) {
    if (!text.empty() && kSentenceEnds.find(text.back()) == std::string_view::npos) {
        text += '.';
    }
    return text;
}

}  // namespace

const AccessibleNode* AccessibleTree::Node(int id) const {
    if (id == kAccessibleWindowId) {
        return &window;
    }
    if (id < 1 || id > static_cast<int>(nodes.size())) {
        return nullptr;
    }
    // Ids count from 1, so id 3 is nodes[2]; this holds only while the nodes are stored in id
    // order.
    return &nodes[static_cast<std::size_t>(id) - 1];
}

std::vector<const AccessibleNode*> AccessibleTree::Children() const {
    std::vector<const AccessibleNode*> children;
    for (const AccessibleNode& node : nodes) {
        if (IsShowing(node)) {
            children.push_back(&node);
        }
    }
    return children;
}

int AccessibleTree::IndexInParent(int id) const {
    int index = 0;
    for (const AccessibleNode& node : nodes) {
        if (!IsShowing(node)) {
            continue;
        }
        if (node.id == id) {
            return index;
        }
        // Hidden nodes take no index: with ids 1 and 3 showing and 2 hidden, id 3 gives 1.
        ++index;
    }
    return -1;
}

Rect AccessibleTree::ScreenRect(const AccessibleNode& node, const AccessiblePlacement& placement) const {
    Rect rect = node.bounds.Scaled(placement.scale);
    // The placement already is the client area's origin, so only the size of the window's own
    // bounds counts.
    if (node.id == kAccessibleWindowId) {
        rect.x = rect.y = 0;
    }
    rect.x += placement.x;
    rect.y += placement.y;
    return rect;
}

int AccessibleTree::HitTest(int x, int y, const AccessiblePlacement& placement) const {
    // Where controls overlap, the first in list order wins.
    for (const AccessibleNode* child : Children()) {
        if (ScreenRect(*child, placement).Contains(x, y)) {
            return child->id;
        }
    }
    return ScreenRect(window, placement).Contains(x, y) ? kAccessibleWindowId : -1;
}

std::string AccessibleTree::Summary() const {
    std::string summary = Sentence(window.name);
    for (const AccessibleNode* child : Children()) {
        if (ShowsValue(*child) && !child->value.empty()) {
            summary += " " + Sentence(child->name + " " + child->value);
        }
    }
    return summary;
}

bool ShowsValue(const AccessibleNode& node) {
    return node.role == AccessibleRole::Text || node.role == AccessibleRole::StatusLine;
}

std::string SpokenName(const AccessibleNode& node) {
    if (node.role != AccessibleRole::Text || node.value.empty()) {
        return node.name;
    }
    return Sentence(node.name.empty() ? node.value : node.name + " " + node.value);
}

bool CanAct(const AccessibleNode& node) { return node.has_action && IsShowing(node); }

}  // namespace forms

// The snapshot's rules, which every bridge translates and none works out
// again: who the children are, where a node is on the screen, what lies at
// a point, and what a reader hears.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/forms/AccessibleTree.h"

namespace forms {
namespace {

// A window of 121 x 121 units with a text, a red switch that shows and a
// green one parked outside it, a button under the red switch's corner that
// the switch covers, and a hint line.
AccessibleTree Window() {
    AccessibleTree tree;
    tree.window = {
        kAccessibleWindowId, AccessibleRole::Notification, "Tovrel", "", kAccessibleShowing, {0, 0, 121, 121}, false};
    tree.nodes = {
        {1, AccessibleRole::Text, "Number Of Days", "8", kAccessibleShowing, {11, 80, 54, 13}, false},
        {2, AccessibleRole::ToggleButton, "The Switch", "", kAccessibleShowing, {72, 10, 41, 19}, true},
        {3, AccessibleRole::ToggleButton, "The Switch", "", kAccessibleChecked, {130, 10, 41, 19}, true},
        {4, AccessibleRole::PushButton, "Reset Numbers", "", 0, {72, 10, 5, 5}, true},
        {5, AccessibleRole::StatusLine, "Hint", "Number Of Days.", kAccessibleShowing, {0, 108, 121, 13}, false},
    };
    return tree;
}

std::vector<int> ChildIds(const AccessibleTree& tree) {
    std::vector<int> ids;
    for (const AccessibleNode* child : tree.Children()) {
        ids.push_back(child->id);
    }
    return ids;
}

TEST(AccessibleTreeTest, ParkedAndCoveredControlsAreNoChildren) {
    const AccessibleTree tree = Window();
    EXPECT_EQ(ChildIds(tree), (std::vector<int>{1, 2, 5}));
    const struct {
        int id;
        int index;
    } cases[] = {{1, 0}, {2, 1}, {3, -1}, {4, -1}, {5, 2}, {kAccessibleWindowId, -1}, {9, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(tree.IndexInParent(c.id), c.index) << "node " << c.id;
    }
    EXPECT_EQ(tree.Node(3)->name, "The Switch");
    EXPECT_EQ(tree.Node(6), nullptr);
    EXPECT_EQ(tree.Node(-1), nullptr);
}

TEST(AccessibleTreeTest, PlacesNodesOnTheScreenAtTheWindowsScale) {
    const AccessibleTree tree = Window();
    const AccessiblePlacement at_one{451, 323, 1}, at_two{400, 200, 2};
    EXPECT_EQ(tree.ScreenRect(tree.window, at_one), (Rect{451, 323, 121, 121}));
    EXPECT_EQ(tree.ScreenRect(*tree.Node(2), at_one), (Rect{523, 333, 41, 19}));
    EXPECT_EQ(tree.ScreenRect(tree.window, at_two), (Rect{400, 200, 242, 242}));
    EXPECT_EQ(tree.ScreenRect(*tree.Node(2), at_two), (Rect{544, 220, 82, 38}));
    const struct {
        AccessiblePlacement placement;
        int x, y;
        int hit;
    } cases[] = {
        {at_one, 451 + 72, 323 + 10, 2},                    // the red switch, over the covered button
        {at_one, 451 + 11, 323 + 80, 1},                    // the text's top left
        {at_one, 451 + 64, 323 + 92, 1},                    // its bottom right
        {at_one, 451 + 65, 323 + 80, kAccessibleWindowId},  // just past it
        {at_one, 451 + 131, 323 + 12, -1},                  // where the green switch is parked
        {at_one, 450, 323, -1},                             // left of the window
        {at_two, 400 + 2 * 12, 200 + 2 * 81, 1},
        {at_two, 400 + 241, 200 + 241, 5},
        {at_two, 400 + 242, 200 + 241, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tree.HitTest(c.x, c.y, c.placement), c.hit) << c.x << "," << c.y;
    }
}

TEST(AccessibleTreeTest, ReadersHearSentences) {
    const struct {
        AccessibleNode node;
        std::string spoken;
    } cases[] = {
        {{1, AccessibleRole::Text, "Number Of Days", "8", kAccessibleShowing, {}, false}, "Number Of Days 8."},
        {{1, AccessibleRole::Text, "Today's Date", "15.12.26.", 0, {}, false}, "Today's Date 15.12.26."},
        {{1, AccessibleRole::Text, "", "File not found.", 0, {}, false}, "File not found."},
        {{1, AccessibleRole::Text, "Number Of Days", "", 0, {}, false}, "Number Of Days"},
        {{1, AccessibleRole::StatusLine, "Hint", "Number Of Days.", 0, {}, false}, "Hint"},
        {{1, AccessibleRole::PushButton, "Reset Numbers", "", 0, {}, true}, "Reset Numbers"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SpokenName(c.node), c.spoken);
    }
    // The summary has each showing value once, the hint's too.
    EXPECT_EQ(Window().Summary(), "Tovrel. Number Of Days 8. Hint Number Of Days.");
}

TEST(AccessibleTreeTest, OnlyAShowingControlWithAnActionCanAct) {
    const AccessibleTree tree = Window();
    const struct {
        int id;
        bool can;
    } cases[] = {{1, false}, {2, true}, {3, false}, {4, false}, {5, false}, {kAccessibleWindowId, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(CanAct(*tree.Node(c.id)), c.can) << "node " << c.id;
    }
}

}  // namespace
}  // namespace forms

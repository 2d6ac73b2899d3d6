/*
 * Translates between bus paths and objects, and answers what an object's node, parent, children
 * and index are by looking them up in windows_ at the time of each call. A path goes through
 * Serves, a test of its form alone, and then ObjectOf, which parses it and checks that the object
 * is there. The resulting AtSpiObject is a plain value that may outlive its window, so the lookups
 * that need a window's tree answer null, -1 or an empty list when the window is gone.
 */
#include "platform/forms/x11/atspi/AtSpiObjects.h"

#include "platform/forms/Utf8Reader.h"

namespace forms::x11 {

namespace {

constexpr std::string_view kObjectPrefix = "/org/a11y/atspi/accessible";
constexpr std::string_view kRootPath = "/org/a11y/atspi/accessible/root";
constexpr std::string_view kCachePath = "/org/a11y/atspi/cache";
constexpr const char* kNullPath = "/org/a11y/atspi/null";
// The longest name of an object under kObjectPrefix: a window's id, '_'
// and a node's id.
constexpr std::size_t kMaxObjectName = 24;
// Tested before another digit is added, so it is not the largest number accepted: 100000 may still
// grow to 1000009, and only the digit after that is refused. Either value fits an int.
constexpr int kMaxNumber = 100000;

}  // namespace

AtSpiObjects::AtSpiObjects(PlacementOf placement_of) : placement_of_(std::move(placement_of)) {}

// Keeps the bare pointer and never deletes it, so the description must stay valid until
// RemoveWindow. Adding a window again replaces its description.
void AtSpiObjects::AddWindow(WindowId window, AccessibleWindow* description) {
    windows_[window] = description;
    // The first window with a name gives the application its name. Later windows do not change it,
    // nor does removing that window.
    if (application_.name.empty()) {
        application_.name = ValidUtf8(description->Tree().window.name);
    }
}

void AtSpiObjects::RemoveWindow(WindowId window) { windows_.erase(window); }

// The ids are a copy in ascending order, so a caller may add or remove windows while walking them.
std::vector<WindowId> AtSpiObjects::Windows() const {
    std::vector<WindowId> ids;
    for (const auto& [id, description] : windows_) {
        ids.push_back(id);
    }
    return ids;
}

AccessibleWindow* AtSpiObjects::Description(WindowId window) const {
    const auto found = windows_.find(window);
    return found == windows_.end() ? nullptr : found->second;
}

// Embedded() goes by the bus name alone, so setting a name that is not empty is what marks the
// application as embedded.
void AtSpiObjects::SetDesktop(std::string bus_name, std::string path) {
    desktop_name_ = std::move(bus_name);
    desktop_path_ = std::move(path);
}

// --- Paths -----------------------------------------------------------------------

AtSpiObject AtSpiObjects::ObjectOf(std::string_view path) const {
    // The root is matched first, since its last part is not a number and the parsing below would
    // refuse it.
    if (path == kRootPath) {
        return AtSpiObject{AtSpiObject::kRoot};
    }
    // Serves also accepts the cache path and the parents of the prefix, which name no object here,
    // so the prefix and its slash are tested again before the name is cut off.
    if (!Serves(path) || path.size() <= kObjectPrefix.size() + 1 ||
        path.substr(0, kObjectPrefix.size()) != kObjectPrefix || path[kObjectPrefix.size()] != '/') {
        return {};
    }
    // For "7_12" the digits fill numbers[0] with 7, the '_' moves on to numbers[1], and that
    // becomes 12. "_12", "7_" and "7_1_2" name nothing: each '_' needs digits before it, the last
    // number needs a digit, and only one '_' may appear.
    int numbers[2] = {0, 0};
    int count = 0;
    bool digits = false;
    for (const char c : path.substr(kObjectPrefix.size() + 1)) {
        if (c >= '0' && c <= '9') {
            if (numbers[count] > kMaxNumber) {
                return {};
            }
            numbers[count] = numbers[count] * 10 + (c - '0');
            digits = true;
        } else if (c == '_' && digits && count == 0) {
            count = 1;
            digits = false;
        } else {
            return {};
        }
    }
    if (!digits) {
        return {};
    }
    const AccessibleTree* tree = TreeOf(numbers[0]);
    if (tree == nullptr) {
        return {};
    }
    // Without a '_' the path names the window itself. The object's id keeps its default,
    // kAccessibleWindowId, which NodeOf relies on to find the window's node.
    if (count == 0) {
        return AtSpiObject{AtSpiObject::kWindow, numbers[0]};
    }
    // A negative index means that the control has no place among the window's children, so it is
    // answered as not there.
    if (tree->IndexInParent(numbers[1]) < 0) {
        return {};
    }
    return AtSpiObject{AtSpiObject::kControl, numbers[0], numbers[1]};
}

// The inverse of ObjectOf: control 12 of window 7 becomes ".../7_12". It does not check that the
// object still exists.
std::string AtSpiObjects::PathOf(const AtSpiObject& object) const {
    const std::string prefix(kObjectPrefix);
    switch (object.kind) {
        case AtSpiObject::kRoot:
            return std::string(kRootPath);
        case AtSpiObject::kWindow:
            return prefix + "/" + std::to_string(object.window);
        case AtSpiObject::kControl:
            return prefix + "/" + std::to_string(object.window) + "_" + std::to_string(object.id);
        case AtSpiObject::kNone:
            break;
    }
    return kNullPath;
}

bool AtSpiObjects::Serves(std::string_view path) {
    // This bounds the work for a long path: the prefix has 26 characters, so with the slash and a
    // name of 24 nothing over 51 is compared.
    if (path.size() > kObjectPrefix.size() + 1 + kMaxObjectName) {
        return false;
    }
    if (path == kRootPath || path == kCachePath) {
        return true;
    }
    // The prefix's own parents, down to "/", for introspection.
    if (path.size() <= kObjectPrefix.size() && kObjectPrefix.substr(0, path.size()) == path &&
        (path.size() == kObjectPrefix.size() || kObjectPrefix[path.size()] == '/' || path == "/")) {
        // "/org/a11y" is accepted, because the prefix goes on with a slash there. "/org/a11" stops
        // inside a name and is refused further down.
        return true;
    }
    if (path.size() <= kObjectPrefix.size() + 1 || path.substr(0, kObjectPrefix.size()) != kObjectPrefix ||
        path[kObjectPrefix.size()] != '/') {
        return false;
    }
    // Only the characters are tested, so "7_" or "1_2_3" passes here and is refused by ObjectOf.
    return path.substr(kObjectPrefix.size() + 1).find_first_not_of("0123456789_") == std::string_view::npos;
}

// --- The tree ----------------------------------------------------------------------

const AccessibleTree* AtSpiObjects::TreeOf(WindowId window) const {
    const AccessibleWindow* description = Description(window);
    return description == nullptr ? nullptr : &description->Tree();
}

const AccessibleNode* AtSpiObjects::NodeOf(const AtSpiObject& object) const {
    if (object.kind == AtSpiObject::kRoot) {
        return &application_;
    }
    if (object.kind == AtSpiObject::kNone) {
        return nullptr;
    }
    // Windows and controls share this lookup, as a window object carries kAccessibleWindowId for
    // its id.
    const AccessibleTree* tree = TreeOf(object.window);
    return tree == nullptr ? nullptr : tree->Node(object.id);
}

// Windows are listed in the map's order, the same one IndexInParent counts in, so a child's
// position here is its index there. A control has no children.
std::vector<AtSpiObject> AtSpiObjects::ChildrenOf(const AtSpiObject& object) const {
    std::vector<AtSpiObject> children;
    if (object.kind == AtSpiObject::kRoot) {
        for (const auto& [id, description] : windows_) {
            children.push_back(AtSpiObject{AtSpiObject::kWindow, id});
        }
    } else if (object.kind == AtSpiObject::kWindow) {
        const AccessibleTree* tree = TreeOf(object.window);
        if (tree == nullptr) {
            return children;
        }
        for (const AccessibleNode* node : tree->Children()) {
            children.push_back(AtSpiObject{AtSpiObject::kControl, object.window, node->id});
        }
    }
    return children;
}

AtSpiObject AtSpiObjects::ParentOf(const AtSpiObject& object) const {
    switch (object.kind) {
        case AtSpiObject::kWindow:
            return AtSpiObject{AtSpiObject::kRoot};
        case AtSpiObject::kControl:
            return AtSpiObject{AtSpiObject::kWindow, object.window};
        default:
            // The root's parent is the desktop, which is not an AtSpiObject but the name and path
            // given to SetDesktop.
            return {};
    }
}

int AtSpiObjects::IndexInParent(const AtSpiObject& object) const {
    if (object.kind == AtSpiObject::kControl) {
        const AccessibleTree* tree = TreeOf(object.window);
        return tree == nullptr ? -1 : tree->IndexInParent(object.id);
    }
    if (object.kind == AtSpiObject::kWindow) {
        // With windows 3, 5 and 9 open, window 5 has index 1, and index 0 once window 3 is
        // removed.
        int index = 0;
        for (const auto& [id, description] : windows_) {
            if (id == object.window) {
                return index;
            }
            ++index;
        }
    }
    return -1;
}

// --- References -------------------------------------------------------------------

void AtSpiObjects::AppendReference(DBusWriter& message, const AtSpiObject& object) const {
    message.OpenStruct();
    message.String(UniqueName());
    // PathOf turns kNone into the null path, so a parent or child that was not found can be passed
    // here unchecked.
    message.ObjectPath(PathOf(object));
    message.CloseStruct();
}

void AtSpiObjects::AppendNullReference(DBusWriter& message) const {
    message.OpenStruct();
    message.String(UniqueName());
    message.ObjectPath(kNullPath);
    message.CloseStruct();
}

}  // namespace forms::x11

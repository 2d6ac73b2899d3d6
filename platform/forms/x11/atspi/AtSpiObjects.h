#pragma once

// The program's objects on the accessibility bus, as AT-SPI 2 has them: the
// application root, under it one object per described window, and under
// each window the controls a reader meets. An object is named by its path:
// the root .../root, a window .../W and a control .../W_ID, with W the
// backend's window id and ID the node's. Everything an object is comes from
// its window's snapshot; nothing is kept here but the windows themselves
// and what the registry told of the application.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/forms/AccessibleTree.h"
#include "platform/forms/Backend.h"
#include "platform/forms/x11/atspi/DBusConnection.h"

namespace forms::x11 {

struct AtSpiObject {
    enum Kind { kNone, kRoot, kWindow, kControl } kind = kNone;
    WindowId window = kNoWindow;
    int id = kAccessibleWindowId;

    bool operator==(const AtSpiObject&) const = default;
};

class AtSpiObjects {
public:
    using PlacementOf = std::function<AccessiblePlacement(WindowId)>;

    explicit AtSpiObjects(PlacementOf placement_of);

    void AddWindow(WindowId window, AccessibleWindow* description);
    void RemoveWindow(WindowId window);
    std::vector<WindowId> Windows() const;
    // The window's description, or null.
    AccessibleWindow* Description(WindowId window) const;

    // The object a path names, with kNone for one that is not ours or no
    // longer there. A parked control is not there: a reader never meets it.
    AtSpiObject ObjectOf(std::string_view path) const;
    std::string PathOf(const AtSpiObject& object) const;
    // Whether a call to this path may be for one of our objects: cheap, and
    // no dearer for a long path.
    static bool Serves(std::string_view path);

    // The object's node, or null; the root's is the application's own.
    const AccessibleNode* NodeOf(const AtSpiObject& object) const;
    const AccessibleTree* TreeOf(WindowId window) const;
    AccessiblePlacement Placement(WindowId window) const { return placement_of_(window); }
    std::vector<AtSpiObject> ChildrenOf(const AtSpiObject& object) const;
    AtSpiObject ParentOf(const AtSpiObject& object) const;
    int IndexInParent(const AtSpiObject& object) const;

    // References, "(so)": the object's, and the null object's.
    void AppendReference(DBusWriter& message, const AtSpiObject& object) const;
    void AppendNullReference(DBusWriter& message) const;

    // The connection that serves the objects, once they are served, with
    // the application's unique name on it.
    void Attach(DBusConnection* bus) { bus_ = bus; }
    DBusConnection* Bus() const { return bus_; }
    const std::string& UniqueName() const { return bus_ ? bus_->UniqueName() : no_name_; }
    // What the registry tells of the application.
    void SetDesktop(std::string bus_name, std::string path);
    bool Embedded() const { return !desktop_name_.empty(); }
    const std::string& DesktopName() const { return desktop_name_; }
    const std::string& DesktopPath() const { return desktop_path_; }
    std::int32_t ApplicationId() const { return application_id_; }
    void SetApplicationId(std::int32_t id) { application_id_ = id; }

private:
    PlacementOf placement_of_;
    std::map<WindowId, AccessibleWindow*> windows_;
    AccessibleNode application_;  // the root's node: the program's name
    DBusConnection* bus_ = nullptr;
    std::string no_name_;
    std::string desktop_name_;
    std::string desktop_path_;
    std::int32_t application_id_ = 0;
};

}  // namespace forms::x11

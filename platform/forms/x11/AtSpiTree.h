#pragma once

// The program's objects on the accessibility bus, as AT-SPI 2 has them: the
// application root, under it one object per described window, and under
// each window its described controls. Every method call to them is
// answered here from the windows' descriptions; changes go out as the
// events a screen reader listens to.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/forms/Accessible.h"
#include "platform/forms/Backend.h"
#include "platform/forms/x11/SdBus.h"

namespace forms::x11 {

class AtSpiTree {
public:
    // Where a window's client area lies on the screen, in device pixels,
    // and its scale factor.
    struct Placement {
        int x = 0;
        int y = 0;
        int scale = 1;
    };
    using PlacementOf = std::function<Placement(WindowId)>;

    AtSpiTree(const SdBus& sd, PlacementOf placement_of);
    ~AtSpiTree();
    AtSpiTree(const AtSpiTree&) = delete;
    AtSpiTree& operator=(const AtSpiTree&) = delete;

    // Serves the objects on this connection, whose unique name is known.
    bool Attach(sd_bus* bus);
    const std::string& UniqueName() const { return unique_name_; }
    // The registry's desktop, the application's parent, once embedded.
    void SetDesktop(std::string bus_name, std::string path);

    // Windows come and go silently; Announce tells listeners of one.
    void AddWindow(WindowId window, AccessibleWindow* description);
    void RemoveWindow(WindowId window);
    bool Empty() const { return windows_.empty(); }
    std::vector<WindowId> Windows() const;

    // The events that make a screen reader present a window that appeared
    // without taking the focus, and that withdraw it again.
    void Announce(WindowId window);
    void Withdraw(WindowId window);
    // One node changed; its old value and states are known from the last
    // time it was read, so the events carry what went and what came.
    void Changed(WindowId window, int id, AccessibleChange change);
    // Shows again the windows whose texts changed since the last call.
    void AnnounceRenewed();

    // An action a client asked for, with its call, which is answered only
    // when the action is about to run: whether it runs is known then.
    struct PendingAction {
        WindowId window = kNoWindow;
        int id = 0;
        sd_bus_message* call = nullptr;  // a reference of its own
    };
    // The actions asked for since the last call, in order. They run after
    // the bus is processed, as the program's handlers may open a modal loop.
    std::vector<PendingAction> TakeActions();
    // Whether the node's action would do something now: the node is there,
    // showing, and has one.
    bool CanAct(WindowId window, int id) const;
    // Answers the action's call with whether it ran, and lets go of it.
    void AnswerAction(sd_bus_message* call, bool done);

    // Whether a call to this path may be for one of our objects: cheap, and
    // no dearer for a long path, so that a call to anything else is refused
    // before sd-bus looks for its object.
    static bool Serves(std::string_view path);

    // Answers one method call to an object of ours; 0 when it is not ours.
    int Handle(sd_bus_message* call);

private:
    struct Window {
        AccessibleWindow* description = nullptr;
        // What listeners were last told of each node, by id.
        std::map<int, AccessibleNode> told;
    };
    // An object of ours, named by its path.
    struct Object {
        enum Kind { kNone, kRoot, kWindow, kChild } kind = kNone;
        WindowId window = kNoWindow;
        int id = kAccessibleWindowId;
    };

    Object ObjectOf(const char* path) const;
    std::string PathOf(const Object& object) const;
    bool Describe(const Object& object, AccessibleNode& node) const;
    std::vector<Object> ChildrenOf(const Object& object) const;
    Object ParentOf(const Object& object) const;
    int IndexInParent(const Object& object) const;
    std::vector<const char*> InterfacesOf(const Object& object, const AccessibleNode& node) const;
    Rect ScreenExtents(const Object& object, const AccessibleNode& node, std::uint32_t coord_type) const;
    void Remember(WindowId window);

    // Writing replies and events.
    int AppendReference(sd_bus_message* message, const Object& object) const;
    int AppendNullReference(sd_bus_message* message) const;
    int AppendStates(sd_bus_message* message, const Object& object, const AccessibleNode& node) const;
    int AppendCacheItem(sd_bus_message* message, const Object& object) const;
    bool AppendProperty(sd_bus_message* message, const Object& object, const AccessibleNode& node,
                        const std::string& interface, const std::string& name) const;
    int AppendAllProperties(sd_bus_message* message, const Object& object, const AccessibleNode& node,
                            const std::string& interface) const;
    void Emit(const Object& object, const char* interface, const char* member, const char* detail, int detail1,
              int detail2, const std::function<int(sd_bus_message*)>& append_value);

    // The interfaces, each answering one call into `reply`; 0 when the
    // member is unknown.
    int Accessible(sd_bus_message* call, sd_bus_message* reply, const Object& object, const AccessibleNode& node,
                   const std::string& member);
    int Properties(sd_bus_message* call, sd_bus_message* reply, const Object& object, const AccessibleNode& node,
                   const std::string& member);
    int Component(sd_bus_message* call, sd_bus_message* reply, const Object& object, const AccessibleNode& node,
                  const std::string& member);
    int Text(sd_bus_message* call, sd_bus_message* reply, const AccessibleNode& node, const std::string& member);
    int Action(sd_bus_message* call, sd_bus_message* reply, const Object& object, const AccessibleNode& node,
               const std::string& member);
    int AnswerCache(sd_bus_message* call);
    int Application(sd_bus_message* call, sd_bus_message* reply, const std::string& member);

    const SdBus& sd_;
    PlacementOf placement_of_;
    sd_bus* bus_ = nullptr;
    sd_bus_slot* slot_ = nullptr;
    sd_bus_slot* cache_slot_ = nullptr;
    std::string unique_name_;
    std::string desktop_name_;
    std::string desktop_path_;
    std::int32_t application_id_ = 0;
    std::string application_name_;
    std::map<WindowId, Window> windows_;
    std::vector<PendingAction> actions_;
    std::set<WindowId> renewed_;
};

}  // namespace forms::x11

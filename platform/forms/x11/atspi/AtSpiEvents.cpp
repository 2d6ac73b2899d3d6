/*
 * Turns a window's coming and going, and the differences between two of its trees, into D-Bus
 * signals. Announce, Withdraw and Changed choose the events and their order, and all of them go
 * out through Emit, which drops an event while there is no bus or the application is not embedded.
 * Announce has to come after objects_ knows the window and Withdraw before it forgets it, since
 * both look up its tree and index there.
 */
#include "platform/forms/x11/atspi/AtSpiEvents.h"

#include <string>

#include "platform/forms/Utf8Reader.h"
#include "platform/forms/x11/atspi/TextBoundaries.h"

namespace forms::x11 {

namespace {

constexpr const char* kObjectEvents = "org.a11y.atspi.Event.Object";
constexpr const char* kWindowEvents = "org.a11y.atspi.Event.Window";

bool IsShowing(const AccessibleNode& node) { return (node.states & kAccessibleShowing) != 0; }

}  // namespace

// The body is a string, two int32, one variant and an empty dictionary. `append` has to write
// exactly one complete variant, or the fields no longer line up for the listener.
template <typename Append>
void AtSpiEvents::Emit(const AtSpiObject& object, const char* interface, const char* member, const char* detail,
                       int detail1, int detail2, Append append) {
    DBusConnection* bus = objects_.Bus();
    if (!bus || !objects_.Embedded()) {
        return;
    }
    DBusWriter signal;
    signal.String(detail);
    signal.Int32(detail1);
    signal.Int32(detail2);
    append(signal);
    signal.EmptyArray("{sv}");
    bus->Signal(objects_.PathOf(object), interface, member, signal);
}

void AtSpiEvents::EmitFlag(const AtSpiObject& object, const char* interface, const char* member, const char* detail,
                           int detail1) {
    // The flag itself travels in detail1; the zero only fills the place of the value, which the
    // body may not leave out.
    Emit(object, interface, member, detail, detail1, 0, [](DBusWriter& m) { m.VariantInt32(0); });
}

void AtSpiEvents::EmitChild(const char* change, const AtSpiObject& parent, int index, const AtSpiObject& child) {
    Emit(parent, kObjectEvents, "ChildrenChanged", change, index, 0, [&](DBusWriter& m) {
        m.OpenVariant("(so)");
        objects_.AppendReference(m, child);
        m.CloseVariant();
    });
}

void AtSpiEvents::Announce(WindowId window) {
    const AccessibleTree* tree = objects_.TreeOf(window);
    if (tree == nullptr) {
        return;
    }
    const AtSpiObject object{AtSpiObject::kWindow, window};
    const std::string name = ValidUtf8(tree->window.name);
    const auto append_name = [&](DBusWriter& m) { m.VariantString(name); };
    EmitChild("add", AtSpiObject{AtSpiObject::kRoot}, objects_.IndexInParent(object), object);
    Emit(object, kWindowEvents, "Create", "", 0, 0, append_name);
    EmitFlag(object, kObjectEvents, "StateChanged", "showing", 1);
    // Only an alert is also reported as active, and only after its parent has been told of it and
    // it counts as showing.
    if (tree->window.role == AccessibleRole::Alert) {
        Emit(object, kWindowEvents, "Activate", "", 0, 0, append_name);
    }
}

void AtSpiEvents::Withdraw(WindowId window) {
    if (objects_.TreeOf(window) == nullptr) {
        return;
    }
    const AtSpiObject object{AtSpiObject::kWindow, window};
    // The reverse of Announce: the window's own events go first, and the root drops it last, so no
    // event comes from an object already removed.
    EmitFlag(object, kObjectEvents, "StateChanged", "showing", 0);
    EmitFlag(object, kWindowEvents, "Destroy", "", 0);
    EmitChild("remove", AtSpiObject{AtSpiObject::kRoot}, objects_.IndexInParent(object), object);
}

void AtSpiEvents::Changed(WindowId window, const AccessibleTree& before, const AccessibleTree& after) {
    const AtSpiObject window_object{AtSpiObject::kWindow, window};
    bool renewed = false;
    for (const AccessibleNode& now : after.nodes) {
        const AccessibleNode* old = before.Node(now.id);
        // A control the old tree did not have is compared with a default node, so it needs no case
        // of its own.
        const AccessibleNode was = old ? *old : AccessibleNode{};
        const AtSpiObject object{AtSpiObject::kControl, window, now.id};
        // A control that comes into sight joins the window's children, and
        // one that goes leaves them, from the place it had.
        if (!IsShowing(was) && IsShowing(now)) {
            EmitChild("add", window_object, after.IndexInParent(now.id), object);
            EmitFlag(object, kObjectEvents, "StateChanged", "showing", 1);
        } else if (IsShowing(was) && !IsShowing(now)) {
            EmitFlag(object, kObjectEvents, "StateChanged", "showing", 0);
            EmitChild("remove", window_object, before.IndexInParent(now.id), object);
        }
        // The exclusive or keeps the bits that differ, so an event goes out only when the checked
        // bit flipped, with its new value.
        if ((was.states ^ now.states) & kAccessibleChecked) {
            EmitFlag(object, kObjectEvents, "StateChanged", "checked", (now.states & kAccessibleChecked) ? 1 : 0);
        }
        // The text events, the name and the renewal below all depend on a changed value.
        if (now.value == was.value) {
            continue;
        }
        const std::string old_text = ValidUtf8(was.value), new_text = ValidUtf8(now.value);
        // The whole text is replaced, not the part that differs: "10%" to "100%" deletes 3
        // characters at 0, then inserts 4 at 0. An empty side sends nothing, so "" to "Done" is
        // only an insert.
        if (!old_text.empty()) {
            Emit(object, kObjectEvents, "TextChanged", "delete", 0, CharacterCount(old_text),
                 [&](DBusWriter& m) { m.VariantString(old_text); });
        }
        if (!new_text.empty()) {
            Emit(object, kObjectEvents, "TextChanged", "insert", 0, CharacterCount(new_text),
                 [&](DBusWriter& m) { m.VariantString(new_text); });
        }
        const std::string name = ValidUtf8(SpokenName(now));
        // Compared in the form that is sent, so a difference that ValidUtf8 evens out causes no
        // event.
        if (name != ValidUtf8(SpokenName(was))) {
            Emit(object, kObjectEvents, "PropertyChange", "accessible-name", 0, 0,
                 [&](DBusWriter& m) { m.VariantString(name); });
        }
        // A changed value in a control of another role, or in a hidden one, sends its own events
        // but does not present the window again.
        if (now.role == AccessibleRole::Text && IsShowing(now)) {
            renewed = true;
        }
    }
    // After the loop, so the listener has all the new texts before the window is shown anew.
    if (renewed) {
        EmitFlag(window_object, kObjectEvents, "StateChanged", "showing", 1);
    }
}

}  // namespace forms::x11

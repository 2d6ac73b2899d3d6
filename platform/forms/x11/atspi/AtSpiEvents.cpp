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

template <typename Append>
void AtSpiEvents::Emit(const AtSpiObject& object, const char* interface, const char* member, const char* detail,
                       int detail1, int detail2, Append append) {
    const SdBus& sd = objects_.Sd();
    sd_bus* bus = objects_.Bus();
    if (!bus || !objects_.Embedded()) {
        return;
    }
    sd_bus_message* signal = nullptr;
    if (sd.message_new_signal(bus, &signal, objects_.PathOf(object).c_str(), interface, member) < 0) {
        return;
    }
    sd.message_append(signal, "sii", detail, detail1, detail2);
    append(signal);
    sd.message_append(signal, "a{sv}", 0);
    sd.bus_send(bus, signal, nullptr);
    sd.message_unref(signal);
}

void AtSpiEvents::EmitFlag(const AtSpiObject& object, const char* interface, const char* member, const char* detail,
                           int detail1) {
    Emit(object, interface, member, detail, detail1, 0,
         [&](sd_bus_message* m) { objects_.Sd().message_append(m, "v", "i", 0); });
}

void AtSpiEvents::EmitChild(const char* change, const AtSpiObject& parent, int index, const AtSpiObject& child) {
    const SdBus& sd = objects_.Sd();
    Emit(parent, kObjectEvents, "ChildrenChanged", change, index, 0, [&](sd_bus_message* m) {
        sd.message_open_container(m, 'v', "(so)");
        objects_.AppendReference(m, child);
        sd.message_close_container(m);
    });
}

void AtSpiEvents::Announce(WindowId window) {
    const AccessibleTree* tree = objects_.TreeOf(window);
    if (tree == nullptr) {
        return;
    }
    const AtSpiObject object{AtSpiObject::kWindow, window};
    const std::string name = ValidUtf8(tree->window.name);
    const auto append_name = [&](sd_bus_message* m) { objects_.Sd().message_append(m, "v", "s", name.c_str()); };
    EmitChild("add", AtSpiObject{AtSpiObject::kRoot}, objects_.IndexInParent(object), object);
    Emit(object, kWindowEvents, "Create", "", 0, 0, append_name);
    EmitFlag(object, kObjectEvents, "StateChanged", "showing", 1);
    if (tree->window.role == AccessibleRole::Alert) {
        Emit(object, kWindowEvents, "Activate", "", 0, 0, append_name);
    }
}

void AtSpiEvents::Withdraw(WindowId window) {
    if (objects_.TreeOf(window) == nullptr) {
        return;
    }
    const AtSpiObject object{AtSpiObject::kWindow, window};
    EmitFlag(object, kObjectEvents, "StateChanged", "showing", 0);
    EmitFlag(object, kWindowEvents, "Destroy", "", 0);
    EmitChild("remove", AtSpiObject{AtSpiObject::kRoot}, objects_.IndexInParent(object), object);
}

void AtSpiEvents::Changed(WindowId window, const AccessibleTree& before, const AccessibleTree& after) {
    const SdBus& sd = objects_.Sd();
    const AtSpiObject window_object{AtSpiObject::kWindow, window};
    bool renewed = false;
    for (const AccessibleNode& now : after.nodes) {
        const AccessibleNode* old = before.Node(now.id);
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
        if ((was.states ^ now.states) & kAccessibleChecked) {
            EmitFlag(object, kObjectEvents, "StateChanged", "checked", (now.states & kAccessibleChecked) ? 1 : 0);
        }
        if (now.value == was.value) {
            continue;
        }
        const std::string old_text = ValidUtf8(was.value), new_text = ValidUtf8(now.value);
        if (!old_text.empty()) {
            Emit(object, kObjectEvents, "TextChanged", "delete", 0, CharacterCount(old_text),
                 [&](sd_bus_message* m) { sd.message_append(m, "v", "s", old_text.c_str()); });
        }
        if (!new_text.empty()) {
            Emit(object, kObjectEvents, "TextChanged", "insert", 0, CharacterCount(new_text),
                 [&](sd_bus_message* m) { sd.message_append(m, "v", "s", new_text.c_str()); });
        }
        const std::string name = ValidUtf8(SpokenName(now));
        if (name != ValidUtf8(SpokenName(was))) {
            Emit(object, kObjectEvents, "PropertyChange", "accessible-name", 0, 0,
                 [&](sd_bus_message* m) { sd.message_append(m, "v", "s", name.c_str()); });
        }
        if (now.role == AccessibleRole::Text && IsShowing(now)) {
            renewed = true;
        }
    }
    if (renewed) {
        EmitFlag(window_object, kObjectEvents, "StateChanged", "showing", 1);
    }
}

}  // namespace forms::x11

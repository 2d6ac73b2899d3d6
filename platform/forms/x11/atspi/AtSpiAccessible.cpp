// org.a11y.atspi.Accessible: what an object is, and the way to the others.

#include <cstdint>

#include "platform/forms/Utf8Reader.h"
#include "platform/forms/x11/atspi/AtSpiInterface.h"
#include "platform/forms/x11/atspi/AtSpiTables.h"

namespace forms::x11 {

namespace {

AtSpiKind KindOf(const AtSpiObject& object) {
    return object.kind == AtSpiObject::kRoot     ? AtSpiKind::kApplication
           : object.kind == AtSpiObject::kWindow ? AtSpiKind::kWindow
                                                 : AtSpiKind::kControl;
}

AtSpiRole RoleOfObject(const AtSpiObject& object, const AccessibleNode& node) {
    return object.kind == AtSpiObject::kRoot ? ApplicationRole() : RoleOf(node.role);
}

AtSpiAnswer Answer(AtSpiCall& call) {
    const SdBus& sd = call.Sd();
    const AtSpiObjects& objects = call.objects;
    const std::string_view member = call.member;
    if (member == "GetRole") {
        sd.message_append(call.reply, "u", RoleOfObject(call.object, call.node).code);
    } else if (member == "GetRoleName" || member == "GetLocalizedRoleName") {
        sd.message_append(call.reply, "s", RoleOfObject(call.object, call.node).name);
    } else if (member == "GetChildAtIndex") {
        std::int32_t index = 0;
        if (!call.Read("i", &index)) {
            return AtSpiAnswer::kBadArguments;
        }
        const std::vector<AtSpiObject> children = objects.ChildrenOf(call.object);
        if (index >= 0 && index < static_cast<std::int32_t>(children.size())) {
            objects.AppendReference(call.reply, children[static_cast<std::size_t>(index)]);
        } else {
            objects.AppendNullReference(call.reply);
        }
    } else if (member == "GetChildren") {
        sd.message_open_container(call.reply, 'a', "(so)");
        for (const AtSpiObject& child : objects.ChildrenOf(call.object)) {
            objects.AppendReference(call.reply, child);
        }
        sd.message_close_container(call.reply);
    } else if (member == "GetIndexInParent") {
        sd.message_append(call.reply, "i", objects.IndexInParent(call.object));
    } else if (member == "GetRelationSet") {
        sd.message_append(call.reply, "a(ua(so))", 0);
    } else if (member == "GetAttributes") {
        sd.message_append(call.reply, "a{ss}", 0);
    } else if (member == "GetApplication") {
        objects.AppendReference(call.reply, AtSpiObject{AtSpiObject::kRoot});
    } else if (member == "GetInterfaces") {
        sd.message_open_container(call.reply, 'a', "s");
        for (const AtSpiInterface* offered : InterfacesOf(call.object, call.node)) {
            sd.message_append(call.reply, "s", offered->name);
        }
        sd.message_close_container(call.reply);
    } else if (member == "GetState") {
        const std::uint64_t states = StatesOf(KindOf(call.object), call.node);
        sd.message_append(call.reply, "au", 2, static_cast<std::uint32_t>(states),
                          static_cast<std::uint32_t>(states >> 32));
    } else {
        return AtSpiAnswer::kUnknownMember;
    }
    return AtSpiAnswer::kAnswered;
}

bool Property(const AtSpiCall& call, std::string_view name, sd_bus_message* message) {
    const SdBus& sd = call.Sd();
    const AtSpiObjects& objects = call.objects;
    if (name == "Name") {
        sd.message_append(message, "v", "s", ValidUtf8(SpokenName(call.node)).c_str());
    } else if (name == "Description" || name == "Locale" || name == "AccessibleId" || name == "HelpText") {
        sd.message_append(message, "v", "s", "");
    } else if (name == "ChildCount") {
        sd.message_append(message, "v", "i", static_cast<std::int32_t>(objects.ChildrenOf(call.object).size()));
    } else if (name == "Parent") {
        sd.message_open_container(message, 'v', "(so)");
        if (call.object.kind == AtSpiObject::kRoot && objects.Embedded()) {
            sd.message_append(message, "(so)", objects.DesktopName().c_str(), objects.DesktopPath().c_str());
        } else if (call.object.kind == AtSpiObject::kRoot) {
            objects.AppendNullReference(message);
        } else {
            objects.AppendReference(message, objects.ParentOf(call.object));
        }
        sd.message_close_container(message);
    } else {
        return false;
    }
    return true;
}

}  // namespace

AtSpiRole RoleOfAtSpiObject(const AtSpiObject& object, const AccessibleNode& node) {
    return RoleOfObject(object, node);
}

std::uint64_t StatesOfAtSpiObject(const AtSpiObject& object, const AccessibleNode& node) {
    return StatesOf(KindOf(object), node);
}

const AtSpiInterface kAtSpiAccessible = {
    "org.a11y.atspi.Accessible",
    [](const AtSpiObject&, const AccessibleNode&) { return true; },
    Answer,
    {"Name", "Description", "Parent", "ChildCount", "Locale", "AccessibleId"},
    Property,
};

}  // namespace forms::x11

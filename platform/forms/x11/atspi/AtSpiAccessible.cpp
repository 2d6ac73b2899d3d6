// org.a11y.atspi.Accessible: what an object is, and the way to the others.

#include <cstdint>

#include "platform/forms/Utf8Reader.h"
#include "platform/forms/x11/atspi/AtSpiInterface.h"
#include "platform/forms/x11/atspi/AtSpiTables.h"

namespace forms::x11 {

namespace {

// Answers the calls and property reads about one accessible object, whose kind (root, window or
// control) decides its role, states and parent. Answer picks a branch by the member's name and
// writes the body into call.reply, while Property writes one named value as a variant into the
// message it is given. Both take the tree from AtSpiObjects and keep nothing between calls. The
// table at the end hands them out, and the two functions before it give the same role and states
// to other callers.
AtSpiKind KindOf(const AtSpiObject& object) {
    return object.kind == AtSpiObject::kRoot     ? AtSpiKind::kApplication
           : object.kind == AtSpiObject::kWindow ? AtSpiKind::kWindow
                                                 : AtSpiKind::kControl;
}

// The root's role is fixed, so its node is not consulted; a window or control takes the role of
// its node.
AtSpiRole RoleOfObject(const AtSpiObject& object, const AccessibleNode& node) {
    return object.kind == AtSpiObject::kRoot ? ApplicationRole() : RoleOf(node.role);
}

AtSpiAnswer Answer(AtSpiCall& call) {
    DBusWriter& reply = call.reply;
    const AtSpiObjects& objects = call.objects;
    const std::string_view member = call.member;
    if (member == "GetRole") {
        reply.Uint32(RoleOfObject(call.object, call.node).code);
    } else if (member == "GetRoleName" || member == "GetLocalizedRoleName") {
        reply.String(RoleOfObject(call.object, call.node).name);
    } else if (member == "GetChildAtIndex") {
        std::int32_t index = 0;
        if (!call.Read(index)) {
            return AtSpiAnswer::kBadArguments;
        }
        const std::vector<AtSpiObject> children = objects.ChildrenOf(call.object);
        // With three children, 0 to 2 give a reference, while -1 and 3 give the null reference and
        // still count as answered. The sign is tested before the cast, which would turn -1 into a
        // huge index.
        if (index >= 0 && index < static_cast<std::int32_t>(children.size())) {
            objects.AppendReference(call.reply, children[static_cast<std::size_t>(index)]);
        } else {
            objects.AppendNullReference(call.reply);
        }
    } else if (member == "GetChildren") {
        const DBusWriter::Array children = reply.OpenArray("(so)");
        for (const AtSpiObject& child : objects.ChildrenOf(call.object)) {
            objects.AppendReference(reply, child);
        }
        reply.CloseArray(children);
    } else if (member == "GetIndexInParent") {
        reply.Int32(objects.IndexInParent(call.object));
    } else if (member == "GetRelationSet") {
        // The element type is given although nothing follows, because a D-Bus array carries its
        // signature even when empty.
        reply.EmptyArray("(ua(so))");
    } else if (member == "GetAttributes") {
        reply.EmptyArray("{ss}");
    } else if (member == "GetApplication") {
        objects.AppendReference(reply, AtSpiObject{AtSpiObject::kRoot});
    } else if (member == "GetInterfaces") {
        AppendInterfaces(reply, call.object, call.node);
    } else if (member == "GetState") {
        AppendStates(reply, StatesOf(KindOf(call.object), call.node));
    } else {
        return AtSpiAnswer::kUnknownMember;
    }
    return AtSpiAnswer::kAnswered;
}

bool Property(const AtSpiCall& call, std::string_view name, DBusWriter& message) {
    const AtSpiObjects& objects = call.objects;
    if (name == "Name") {
        // D-Bus strings must be valid UTF-8, so the name is passed through ValidUtf8 first.
        message.VariantString(ValidUtf8(SpokenName(call.node)));
    } else if (name == "Description" || name == "Locale" || name == "AccessibleId" || name == "HelpText") {
        message.VariantString("");
    } else if (name == "ChildCount") {
        message.VariantInt32(static_cast<std::int32_t>(objects.ChildrenOf(call.object).size()));
    } else if (name == "Parent") {
        message.OpenVariant("(so)");
        // Once embedded, the root hangs below the desktop object that the registry named in its
        // answer to Embed. That name and path are written by hand; the other branches let
        // AtSpiObjects write the pair.
        if (call.object.kind == AtSpiObject::kRoot && objects.Embedded()) {
            message.OpenStruct();
            message.String(objects.DesktopName());
            message.ObjectPath(objects.DesktopPath());
            message.CloseStruct();
        } else if (call.object.kind == AtSpiObject::kRoot) {
            objects.AppendNullReference(message);
        } else {
            objects.AppendReference(message, objects.ParentOf(call.object));
        }
        message.CloseVariant();
    } else {
        // Nothing has been written to the message when the name is unknown.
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

// The condition accepts every object, where the Action and Application tables test the kind.
const AtSpiInterface kAtSpiAccessible = {
    "org.a11y.atspi.Accessible",
    [](const AtSpiObject&, const AccessibleNode&) { return true; },
    Answer,
    {"Name", "Description", "Parent", "ChildCount", "Locale", "AccessibleId"},
    Property,
};

}  // namespace forms::x11

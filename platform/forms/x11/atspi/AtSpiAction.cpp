// org.a11y.atspi.Action, on the controls that have one: "click", which does
// what a click of the mouse does. The action runs after the bus has been
// served, and its call is answered then, as the program's handlers may
// open a modal loop.

#include <cstdint>

#include "platform/forms/x11/atspi/AtSpiInterface.h"

namespace forms::x11 {

namespace {

constexpr const char* kActionName = "click";
constexpr const char* kActionDescription = "Does what a click on it does";

AtSpiAnswer Answer(AtSpiCall& call) {
    DBusWriter& reply = call.reply;
    const std::string_view member = call.member;
    std::int32_t index = 0;
    if (member == "GetActions") {
        const DBusWriter::Array actions = reply.OpenArray("(sss)");
        reply.OpenStruct();
        reply.String(kActionName);
        reply.String(kActionDescription);
        reply.String("");
        reply.CloseStruct();
        reply.CloseArray(actions);
    } else if (member == "GetName" || member == "GetLocalizedName" || member == "GetDescription" ||
               member == "GetKeyBinding") {
        if (!call.Read(index)) {
            return AtSpiAnswer::kBadArguments;
        }
        const char* text = "";
        if (index == 0 && member != "GetKeyBinding") {
            text = member == "GetDescription" ? kActionDescription : kActionName;
        }
        reply.String(text);
    } else if (member == "DoAction") {
        if (!call.Read(index)) {
            return AtSpiAnswer::kBadArguments;
        }
        if (index != 0) {
            reply.Boolean(false);
            return AtSpiAnswer::kAnswered;
        }
        call.actions.push_back(AtSpiPendingAction{call.object.window, call.object.id, DBusReplyTo::Of(call.message)});
        return AtSpiAnswer::kDeferred;
    } else {
        return AtSpiAnswer::kUnknownMember;
    }
    return AtSpiAnswer::kAnswered;
}

bool Property(const AtSpiCall&, std::string_view name, DBusWriter& message) {
    if (name != "NActions") {
        return false;
    }
    message.VariantInt32(1);
    return true;
}

}  // namespace

const AtSpiInterface kAtSpiAction = {
    "org.a11y.atspi.Action",
    [](const AtSpiObject& object, const AccessibleNode& node) {
        return object.kind == AtSpiObject::kControl && node.has_action;
    },
    Answer,
    {"NActions"},
    Property,
};

}  // namespace forms::x11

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
    const SdBus& sd = call.Sd();
    const std::string_view member = call.member;
    std::int32_t index = 0;
    if (member == "GetActions") {
        sd.message_open_container(call.reply, 'a', "(sss)");
        sd.message_append(call.reply, "(sss)", kActionName, kActionDescription, "");
        sd.message_close_container(call.reply);
    } else if (member == "GetName" || member == "GetLocalizedName" || member == "GetDescription" ||
               member == "GetKeyBinding") {
        if (!call.Read("i", &index)) {
            return AtSpiAnswer::kBadArguments;
        }
        const char* text = "";
        if (index == 0 && member != "GetKeyBinding") {
            text = member == "GetDescription" ? kActionDescription : kActionName;
        }
        sd.message_append(call.reply, "s", text);
    } else if (member == "DoAction") {
        if (!call.Read("i", &index)) {
            return AtSpiAnswer::kBadArguments;
        }
        if (index != 0) {
            sd.message_append(call.reply, "b", 0);
            return AtSpiAnswer::kAnswered;
        }
        call.actions.push_back(AtSpiPendingAction{call.object.window, call.object.id, sd.message_ref(call.message)});
        return AtSpiAnswer::kDeferred;
    } else {
        return AtSpiAnswer::kUnknownMember;
    }
    return AtSpiAnswer::kAnswered;
}

bool Property(const AtSpiCall& call, std::string_view name, sd_bus_message* message) {
    if (name != "NActions") {
        return false;
    }
    call.Sd().message_append(message, "v", "i", 1);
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

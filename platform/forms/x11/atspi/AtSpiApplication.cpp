// org.a11y.atspi.Application, on the root: the toolkit, and the id that the
// first client to meet the application gives it.

#include <cstdint>

#include "platform/forms/x11/atspi/AtSpiInterface.h"

namespace forms::x11 {

namespace {

constexpr const char* kToolkitName = "Tovrel forms";
constexpr const char* kAtSpiVersion = "2.1";
// The form library goes with the program, so it has the program's version.
constexpr const char* kToolkitVersion = FORMS_VERSION;

AtSpiAnswer Answer(AtSpiCall& call) {
    if (call.member != "GetLocale") {
        return AtSpiAnswer::kUnknownMember;
    }
    std::uint32_t category = 0;
    if (!call.Read("u", &category)) {
        return AtSpiAnswer::kBadArguments;
    }
    call.Sd().message_append(call.reply, "s", "");
    return AtSpiAnswer::kAnswered;
}

bool Property(const AtSpiCall& call, std::string_view name, sd_bus_message* message) {
    const SdBus& sd = call.Sd();
    if (name == "ToolkitName") {
        sd.message_append(message, "v", "s", kToolkitName);
    } else if (name == "Version") {
        sd.message_append(message, "v", "s", kToolkitVersion);
    } else if (name == "AtspiVersion") {
        sd.message_append(message, "v", "s", kAtSpiVersion);
    } else if (name == "Id") {
        sd.message_append(message, "v", "i", call.objects.ApplicationId());
    } else {
        return false;
    }
    return true;
}

}  // namespace

const AtSpiInterface kAtSpiApplication = {
    "org.a11y.atspi.Application",
    [](const AtSpiObject& object, const AccessibleNode&) { return object.kind == AtSpiObject::kRoot; },
    Answer,
    {"ToolkitName", "Version", "AtspiVersion", "Id"},
    Property,
};

}  // namespace forms::x11

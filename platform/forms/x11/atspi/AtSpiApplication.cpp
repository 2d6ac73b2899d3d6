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
    if (!call.Read(category)) {
        return AtSpiAnswer::kBadArguments;
    }
    call.reply.String("");
    return AtSpiAnswer::kAnswered;
}

bool Property(const AtSpiCall& call, std::string_view name, DBusWriter& message) {
    if (name == "ToolkitName") {
        message.VariantString(kToolkitName);
    } else if (name == "Version") {
        message.VariantString(kToolkitVersion);
    } else if (name == "AtspiVersion") {
        message.VariantString(kAtSpiVersion);
    } else if (name == "Id") {
        message.VariantInt32(call.objects.ApplicationId());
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

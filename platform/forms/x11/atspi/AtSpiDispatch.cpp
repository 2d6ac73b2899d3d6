#include "platform/forms/x11/atspi/AtSpiDispatch.h"

#include <cstring>
#include <string>
#include <utility>

#include "platform/forms/x11/atspi/AtSpiCache.h"

namespace forms::x11 {

namespace {

constexpr const char* kObjectPrefix = "/org/a11y/atspi/accessible";
constexpr const char* kCachePath = "/org/a11y/atspi/cache";
constexpr std::string_view kPropertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* kUnknownMethod = "org.freedesktop.DBus.Error.UnknownMethod";
constexpr const char* kUnknownObject = "org.freedesktop.DBus.Error.UnknownObject";
constexpr const char* kInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
constexpr const char* kUnknownProperty = "org.freedesktop.DBus.Error.UnknownProperty";
constexpr const char* kPropertyReadOnly = "org.freedesktop.DBus.Error.PropertyReadOnly";

// Every interface, in the order an object lists those it offers.
const AtSpiInterface* const kInterfaces[] = {&kAtSpiAccessible, &kAtSpiApplication, &kAtSpiComponent, &kAtSpiText,
                                             &kAtSpiAction};

int StaticHandle(sd_bus_message* message, void* userdata, sd_bus_error*) {
    return static_cast<AtSpiDispatch*>(userdata)->Handle(message);
}

const AtSpiInterface* Offered(std::string_view name, const AtSpiObject& object, const AccessibleNode& node) {
    for (const AtSpiInterface* entry : kInterfaces) {
        if (name == entry->name) {
            return entry->offered(object, node) ? entry : nullptr;
        }
    }
    return nullptr;
}

}  // namespace

std::vector<const AtSpiInterface*> InterfacesOf(const AtSpiObject& object, const AccessibleNode& node) {
    std::vector<const AtSpiInterface*> offered;
    for (const AtSpiInterface* entry : kInterfaces) {
        if (entry->offered(object, node)) {
            offered.push_back(entry);
        }
    }
    return offered;
}

AtSpiDispatch::~AtSpiDispatch() {
    for (const AtSpiPendingAction& action : actions_) {
        objects_.Sd().message_unref(action.call);
    }
    if (slot_) {
        objects_.Sd().slot_unref(slot_);
    }
    if (cache_slot_) {
        objects_.Sd().slot_unref(cache_slot_);
    }
}

bool AtSpiDispatch::Attach(sd_bus* bus) {
    if (objects_.Bus()) {
        return true;
    }
    const SdBus& sd = objects_.Sd();
    const char* unique = nullptr;
    if (sd.bus_get_unique_name(bus, &unique) < 0 || !unique) {
        return false;
    }
    if (sd.bus_add_fallback(bus, &slot_, kObjectPrefix, StaticHandle, this) < 0 ||
        sd.bus_add_fallback(bus, &cache_slot_, kCachePath, StaticHandle, this) < 0) {
        return false;
    }
    objects_.Attach(bus, unique);
    return true;
}

int AtSpiDispatch::Handle(sd_bus_message* call) {
    const SdBus& sd = objects_.Sd();
    std::uint8_t type = 0;
    if (sd.message_get_type(call, &type) < 0 || type != SdBus::kMethodCall) {
        return 0;
    }
    const char* path = sd.message_get_path(call);
    if (path && std::strcmp(path, kCachePath) == 0) {
        return AnswerCache(objects_, call);
    }
    const AtSpiObject object = objects_.ObjectOf(path ? path : "");
    const AccessibleNode* node = objects_.NodeOf(object);
    if (node == nullptr) {
        return sd.reply_method_errorf(call, kUnknownObject, "No such object");
    }
    return Answer(call, object, *node);
}

int AtSpiDispatch::Answer(sd_bus_message* message, const AtSpiObject& object, const AccessibleNode& node) {
    const SdBus& sd = objects_.Sd();
    const char* interface_name = sd.message_get_interface(message);
    const char* member_name = sd.message_get_member(message);
    const std::string interface = interface_name ? interface_name : "";
    const std::string member = member_name ? member_name : "";
    sd_bus_message* reply = nullptr;
    if (sd.message_new_method_return(message, &reply) < 0) {
        return -1;
    }
    AtSpiCall call{objects_, message, reply, object, node, member, actions_};
    AtSpiAnswer answer = AtSpiAnswer::kUnknownMember;
    if (interface == kPropertiesInterface) {
        answer = Properties(call);
    } else if (const AtSpiInterface* entry = Offered(interface, object, node)) {
        answer = entry->answer(call);
    }
    int result = 0;
    switch (answer) {
        case AtSpiAnswer::kAnswered:
            result = sd.bus_send(objects_.Bus(), reply, nullptr);
            break;
        case AtSpiAnswer::kDeferred:
            break;
        case AtSpiAnswer::kBadArguments:
            result = sd.reply_method_errorf(message, kInvalidArgs, "Wrong arguments for %s.%s", interface.c_str(),
                                            member.c_str());
            break;
        case AtSpiAnswer::kNoSuchProperty:
            result = sd.reply_method_errorf(message, kUnknownProperty, "No such property");
            break;
        case AtSpiAnswer::kReadOnlyProperty:
            result = sd.reply_method_errorf(message, kPropertyReadOnly, "The property is read-only");
            break;
        case AtSpiAnswer::kUnknownMember:
            result = sd.reply_method_errorf(message, kUnknownMethod, "No method %s.%s here", interface.c_str(),
                                            member.c_str());
            break;
    }
    sd.message_unref(reply);
    return result < 0 ? result : 1;
}

// org.freedesktop.DBus.Properties, for every interface's properties.
AtSpiAnswer AtSpiDispatch::Properties(AtSpiCall& call) {
    const SdBus& sd = objects_.Sd();
    const char* interface = nullptr;
    const char* name = nullptr;
    if (call.member == "Get") {
        if (!call.Read("ss", &interface, &name)) {
            return AtSpiAnswer::kBadArguments;
        }
        const AtSpiInterface* entry = Offered(interface, call.object, call.node);
        return entry && entry->property(call, name, call.reply) ? AtSpiAnswer::kAnswered : AtSpiAnswer::kNoSuchProperty;
    }
    if (call.member == "GetAll") {
        if (!call.Read("s", &interface)) {
            return AtSpiAnswer::kBadArguments;
        }
        const AtSpiInterface* entry = Offered(interface, call.object, call.node);
        sd.message_open_container(call.reply, 'a', "{sv}");
        for (const char* property : entry ? entry->properties : std::vector<const char*>{}) {
            sd.message_open_container(call.reply, 'e', "sv");
            sd.message_append(call.reply, "s", property);
            entry->property(call, property, call.reply);
            sd.message_close_container(call.reply);
        }
        sd.message_close_container(call.reply);
        return AtSpiAnswer::kAnswered;
    }
    if (call.member == "Set") {
        if (!call.Read("ss", &interface, &name)) {
            return AtSpiAnswer::kBadArguments;
        }
        const AtSpiInterface* entry = Offered(interface, call.object, call.node);
        // Only the application's id may be set: the client that meets the
        // application first numbers it.
        if (entry == &kAtSpiApplication && std::strcmp(name, "Id") == 0) {
            std::int32_t id = 0;
            if (sd.message_read(call.message, "v", "i", &id) <= 0) {
                return AtSpiAnswer::kBadArguments;
            }
            objects_.SetApplicationId(id);
            return AtSpiAnswer::kAnswered;
        }
        // Whether the property exists decides the error.
        sd_bus_message* scratch = nullptr;
        if (!entry || sd.message_new_method_return(call.message, &scratch) < 0) {
            return AtSpiAnswer::kNoSuchProperty;
        }
        const bool exists = entry->property(call, name, scratch);
        sd.message_unref(scratch);
        return exists ? AtSpiAnswer::kReadOnlyProperty : AtSpiAnswer::kNoSuchProperty;
    }
    return AtSpiAnswer::kUnknownMember;
}

// --- Actions ------------------------------------------------------------------------

std::vector<AtSpiPendingAction> AtSpiDispatch::TakeActions() { return std::exchange(actions_, {}); }

bool AtSpiDispatch::CanAct(WindowId window, int id) const {
    const AccessibleTree* tree = objects_.TreeOf(window);
    const AccessibleNode* node = tree == nullptr || id == kAccessibleWindowId ? nullptr : tree->Node(id);
    return node != nullptr && forms::CanAct(*node);
}

void AtSpiDispatch::AnswerAction(sd_bus_message* call, bool done) {
    const SdBus& sd = objects_.Sd();
    sd_bus_message* reply = nullptr;
    if (objects_.Bus() && sd.message_new_method_return(call, &reply) >= 0) {
        sd.message_append(reply, "b", done);
        sd.bus_send(objects_.Bus(), reply, nullptr);
        sd.message_unref(reply);
    }
    sd.message_unref(call);
}

}  // namespace forms::x11

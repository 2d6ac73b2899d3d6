#include "platform/forms/x11/atspi/AtSpiCache.h"

#include <cstdint>
#include <cstring>

#include "platform/forms/Utf8Reader.h"
#include "platform/forms/x11/atspi/AtSpiInterface.h"

namespace forms::x11 {

namespace {

constexpr const char* kCacheItem = "((so)(so)(so)iiassusau)";
constexpr const char* kCacheItemFields = "(so)(so)(so)iiassusau";
constexpr const char* kUnknownMethod = "org.freedesktop.DBus.Error.UnknownMethod";

void AppendItem(const AtSpiObjects& objects, sd_bus_message* message, const AtSpiObject& object) {
    const SdBus& sd = objects.Sd();
    const AccessibleNode* node = objects.NodeOf(object);
    if (node == nullptr) {
        return;
    }
    sd.message_open_container(message, 'r', kCacheItemFields);
    objects.AppendReference(message, object);
    objects.AppendReference(message, AtSpiObject{AtSpiObject::kRoot});
    objects.AppendReference(message, objects.ParentOf(object));
    sd.message_append(message, "ii", objects.IndexInParent(object),
                      static_cast<std::int32_t>(objects.ChildrenOf(object).size()));
    sd.message_open_container(message, 'a', "s");
    for (const AtSpiInterface* offered : InterfacesOf(object, *node)) {
        sd.message_append(message, "s", offered->name);
    }
    sd.message_close_container(message);
    const std::uint64_t states = StatesOfAtSpiObject(object, *node);
    sd.message_append(message, "susau", ValidUtf8(SpokenName(*node)).c_str(), RoleOfAtSpiObject(object, *node).code, "",
                      2, static_cast<std::uint32_t>(states), static_cast<std::uint32_t>(states >> 32));
    sd.message_close_container(message);
}

}  // namespace

int AnswerCache(const AtSpiObjects& objects, sd_bus_message* call) {
    const SdBus& sd = objects.Sd();
    const char* member = sd.message_get_member(call);
    if (!member || std::strcmp(member, "GetItems") != 0) {
        return sd.reply_method_errorf(call, kUnknownMethod, "No such method");
    }
    sd_bus_message* reply = nullptr;
    if (sd.message_new_method_return(call, &reply) < 0) {
        return -1;
    }
    sd.message_open_container(reply, 'a', kCacheItem);
    for (const WindowId window : objects.Windows()) {
        const AtSpiObject object{AtSpiObject::kWindow, window};
        AppendItem(objects, reply, object);
        for (const AtSpiObject& child : objects.ChildrenOf(object)) {
            AppendItem(objects, reply, child);
        }
    }
    sd.message_close_container(reply);
    const int result = sd.bus_send(objects.Bus(), reply, nullptr);
    sd.message_unref(reply);
    return result < 0 ? result : 1;
}

}  // namespace forms::x11

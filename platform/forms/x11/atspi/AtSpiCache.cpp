/*
 * Answers the cache's GetItems with one array, in which each listed window is followed at once by
 * its children; another member gets an UnknownMethod error. AnswerCache walks the windows, and
 * AppendItem writes one struct per object. The application has no item of its own and appears only
 * as the reference to kRoot in the others.
 */
#include "platform/forms/x11/atspi/AtSpiCache.h"

#include <cstdint>

#include "platform/forms/Utf8Reader.h"
#include "platform/forms/x11/atspi/AtSpiInterface.h"

namespace forms::x11 {

namespace {

// Has to match field by field what AppendItem writes: three references, index, child count,
// interfaces, name, role, description, states.
constexpr const char* kCacheItem = "((so)(so)(so)iiassusau)";
constexpr const char* kUnknownMethod = "org.freedesktop.DBus.Error.UnknownMethod";

void AppendItem(const AtSpiObjects& objects, DBusWriter& message, const AtSpiObject& object) {
    const AccessibleNode* node = objects.NodeOf(object);
    // Checked before the struct is opened, so an object without a node leaves no half-written item
    // in the array.
    if (node == nullptr) {
        return;
    }
    message.OpenStruct();
    objects.AppendReference(message, object);
    objects.AppendReference(message, AtSpiObject{AtSpiObject::kRoot});
    objects.AppendReference(message, objects.ParentOf(object));
    message.Int32(objects.IndexInParent(object));
    message.Int32(static_cast<std::int32_t>(objects.ChildrenOf(object).size()));
    AppendInterfaces(message, object, *node);
    message.String(ValidUtf8(SpokenName(*node)));
    message.Uint32(RoleOfAtSpiObject(object, *node).code);
    message.String("");
    AppendStates(message, StatesOfAtSpiObject(object, *node));
    message.CloseStruct();
}

}  // namespace

void AnswerCache(const AtSpiObjects& objects, const DBusMessage& call) {
    DBusConnection* bus = objects.Bus();
    if (call.member != "GetItems") {
        bus->ReplyError(DBusReplyTo::Of(call), kUnknownMethod, "No such method");
        return;
    }
    DBusWriter reply;
    const DBusWriter::Array items = reply.OpenArray(kCacheItem);
    for (const WindowId window : objects.Windows()) {
        const AtSpiObject object{AtSpiObject::kWindow, window};
        AppendItem(objects, reply, object);
        for (const AtSpiObject& child : objects.ChildrenOf(object)) {
            AppendItem(objects, reply, child);
        }
    }
    reply.CloseArray(items);
    bus->Reply(DBusReplyTo::Of(call), reply);
}

}  // namespace forms::x11

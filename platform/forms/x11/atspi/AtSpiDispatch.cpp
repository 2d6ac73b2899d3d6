/*
 * Takes a method call from its path to its reply. The path gives the object and its node, the
 * interface name gives an entry of the table, and the handler's AtSpiAnswer decides between the
 * written reply, a D-Bus error and no reply yet. Handlers can queue actions in actions_; whoever
 * takes them with TakeActions can test each with CanAct, and has to answer each through
 * AnswerAction, since Handle sent nothing for a deferred call.
 */
#include "platform/forms/x11/atspi/AtSpiDispatch.h"

#include <string>
#include <utility>

#include "platform/forms/x11/atspi/AtSpiCache.h"

namespace forms::x11 {

namespace {

constexpr std::string_view kCachePath = "/org/a11y/atspi/cache";
constexpr std::string_view kPropertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* kUnknownMethod = "org.freedesktop.DBus.Error.UnknownMethod";
constexpr const char* kUnknownObject = "org.freedesktop.DBus.Error.UnknownObject";
constexpr const char* kInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
constexpr const char* kUnknownProperty = "org.freedesktop.DBus.Error.UnknownProperty";
constexpr const char* kPropertyReadOnly = "org.freedesktop.DBus.Error.PropertyReadOnly";

// Every interface, in the order an object lists those it offers.
const AtSpiInterface* const kInterfaces[] = {&kAtSpiAccessible, &kAtSpiApplication, &kAtSpiComponent, &kAtSpiText,
                                             &kAtSpiAction};

// Null stands both for a name missing from the table and for an interface this object does not
// offer, so callers treat the two alike.
const AtSpiInterface* Offered(std::string_view name, const AtSpiObject& object, const AccessibleNode& node) {
    for (const AtSpiInterface* entry : kInterfaces) {
        if (name == entry->name) {
            return entry->offered(object, node) ? entry : nullptr;
        }
    }
    return nullptr;
}

}  // namespace

void AppendInterfaces(DBusWriter& message, const AtSpiObject& object, const AccessibleNode& node) {
    const DBusWriter::Array names = message.OpenArray("s");
    for (const AtSpiInterface* entry : kInterfaces) {
        if (entry->offered(object, node)) {
            message.String(entry->name);
        }
    }
    message.CloseArray(names);
}

// The low word goes first: with only bit 33 set, the array is 0, 2.
void AppendStates(DBusWriter& message, std::uint64_t states) {
    const DBusWriter::Array words = message.OpenArray("u");
    message.Uint32(static_cast<std::uint32_t>(states));
    message.Uint32(static_cast<std::uint32_t>(states >> 32));
    message.CloseArray(words);
}

void AtSpiDispatch::Handle(const DBusMessage& message) {
    // The bus is dereferenced without a test, so calls may be handled only while there is a
    // connection.
    DBusConnection& bus = *objects_.Bus();
    // Tested before the path is looked up as an object, because the cache is served by a function
    // of its own and not through the interface table.
    if (message.path == kCachePath) {
        AnswerCache(objects_, message);
        return;
    }
    const DBusReplyTo to = DBusReplyTo::Of(message);
    const AtSpiObject object = objects_.ObjectOf(message.path);
    const AccessibleNode* node = objects_.NodeOf(object);
    if (node == nullptr) {
        bus.ReplyError(to, kUnknownObject, "No such object");
        return;
    }
    // Sent only on kAnswered. A handler that fails after writing part of its reply therefore sends
    // none of it, only the error.
    DBusWriter reply;
    AtSpiCall call{objects_, message, message.Body(), reply, object, *node, message.member, actions_};
    // Stays as it is when the object does not offer the interface, which is then answered like an
    // unknown method.
    AtSpiAnswer answer = AtSpiAnswer::kUnknownMember;
    // The Properties interface is not in the table, so it is served for each object that has a
    // node but not listed by AppendInterfaces.
    if (message.interface == kPropertiesInterface) {
        answer = Properties(call);
    } else if (const AtSpiInterface* entry = Offered(message.interface, object, *node)) {
        answer = entry->answer(call);
    }
    const auto method = [&] { return std::string(message.interface) + "." + std::string(message.member); };
    switch (answer) {
        case AtSpiAnswer::kAnswered:
            bus.Reply(to, reply);
            break;
        // The client still waits: the pending action carries the DBusReplyTo that AnswerAction
        // later needs.
        case AtSpiAnswer::kDeferred:
            break;
        case AtSpiAnswer::kBadArguments:
            bus.ReplyError(to, kInvalidArgs, "Wrong arguments for " + method());
            break;
        case AtSpiAnswer::kNoSuchProperty:
            bus.ReplyError(to, kUnknownProperty, "No such property");
            break;
        case AtSpiAnswer::kReadOnlyProperty:
            bus.ReplyError(to, kPropertyReadOnly, "The property is read-only");
            break;
        case AtSpiAnswer::kUnknownMember:
            bus.ReplyError(to, kUnknownMethod, "No method " + method() + " here");
            break;
    }
}

// org.freedesktop.DBus.Properties, for every interface's properties.
AtSpiAnswer AtSpiDispatch::Properties(AtSpiCall& call) {
    std::string_view interface, name;
    if (call.member == "Get") {
        if (!call.Read(interface, name)) {
            return AtSpiAnswer::kBadArguments;
        }
        const AtSpiInterface* entry = Offered(interface, call.object, call.node);
        // An interface the object does not offer and a property the interface lacks end in the
        // same error.
        return entry && entry->property(call, name, call.reply) ? AtSpiAnswer::kAnswered : AtSpiAnswer::kNoSuchProperty;
    }
    if (call.member == "GetAll") {
        if (!call.Read(interface)) {
            return AtSpiAnswer::kBadArguments;
        }
        const AtSpiInterface* entry = Offered(interface, call.object, call.node);
        const DBusWriter::Array properties = call.reply.OpenArray("{sv}");
        // For an interface not offered the loop runs over an empty vector, so the client gets an
        // empty dictionary instead of an error, and the null entry is never dereferenced in the
        // body.
        for (const char* property : entry ? entry->properties : std::vector<const char*>{}) {
            call.reply.OpenDictEntry();
            call.reply.String(property);
            // The result is not looked at, so each name in an entry's properties must be one its
            // property function writes; otherwise the dictionary entry would have a key and no
            // value.
            entry->property(call, property, call.reply);
            call.reply.CloseDictEntry();
        }
        call.reply.CloseArray(properties);
        return AtSpiAnswer::kAnswered;
    }
    if (call.member == "Set") {
        if (!call.Read(interface, name)) {
            return AtSpiAnswer::kBadArguments;
        }
        const AtSpiInterface* entry = Offered(interface, call.object, call.node);
        // Only the application's id may be set: the client that meets the
        // application first numbers it.
        if (entry == &kAtSpiApplication && name == "Id") {
            std::int32_t id = 0;
            DBusReader& value = call.arguments;
            // The reader already stands behind the two strings, at the variant with the new value.
            // Anything but an int32 in it is a bad argument, and the id stays unchanged. Success
            // sends an empty reply.
            if (!value.EnterVariant() || !value.Int32(id) || !value.ExitVariant()) {
                return AtSpiAnswer::kBadArguments;
            }
            objects_.SetApplicationId(id);
            return AtSpiAnswer::kAnswered;
        }
        // Whether the property exists decides the error.
        DBusWriter scratch;
        // The value is written to scratch only to learn whether the property exists, and is thrown
        // away. A property that exists gives the read-only error, another the unknown one.
        return entry && entry->property(call, name, scratch) ? AtSpiAnswer::kReadOnlyProperty
                                                             : AtSpiAnswer::kNoSuchProperty;
    }
    return AtSpiAnswer::kUnknownMember;
}

// --- Actions ------------------------------------------------------------------------

std::vector<AtSpiPendingAction> AtSpiDispatch::TakeActions() { return std::exchange(actions_, {}); }

// A pending action holds ids and no pointers, so the window and the node are looked up anew here.
// A window without a tree, the window's own id or an id without a node gives false.
bool AtSpiDispatch::CanAct(WindowId window, int id) const {
    const AccessibleTree* tree = objects_.TreeOf(window);
    const AccessibleNode* node = tree == nullptr || id == kAccessibleWindowId ? nullptr : tree->Node(id);
    return node != nullptr && forms::CanAct(*node);
}

void AtSpiDispatch::AnswerAction(const DBusReplyTo& call, bool done) {
    DBusWriter reply;
    reply.Boolean(done);
    objects_.Bus()->Reply(call, reply);
}

}  // namespace forms::x11

#pragma once

// What answering one AT-SPI interface takes: the call with its object, and
// one entry per interface that says which objects offer it, answers its
// methods and gives its properties. The dispatch reads the one table of
// entries both to list an object's interfaces and to answer a call, so the
// two never disagree.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/forms/x11/atspi/AtSpiObjects.h"
#include "platform/forms/x11/atspi/AtSpiTables.h"

namespace forms::x11 {

// What an interface's handler did with a call.
enum class AtSpiAnswer {
    kUnknownMember,     // no such method: answered with UnknownMethod
    kAnswered,          // the reply is written
    kDeferred,          // answered later, when its action is about to run
    kBadArguments,      // the arguments are not what the method takes
    kNoSuchProperty,    // Get or Set of a property the object lacks
    kReadOnlyProperty,  // Set of a property that only the program sets
};

// An action a client asked for, with its call, which is answered only when
// the action is about to run: whether it does something is known then.
struct AtSpiPendingAction {
    WindowId window = kNoWindow;
    int id = 0;
    DBusReplyTo call;
};

// The arguments a method takes, read by their C++ types.
inline bool ReadArgument(DBusReader& reader, std::int32_t& value) { return reader.Int32(value); }
inline bool ReadArgument(DBusReader& reader, std::uint32_t& value) { return reader.Uint32(value); }
inline bool ReadArgument(DBusReader& reader, std::string_view& value) { return reader.String(value); }

// One method call to one of our objects.
struct AtSpiCall {
    AtSpiObjects& objects;
    const DBusMessage& message;
    DBusReader arguments;
    DBusWriter& reply;
    AtSpiObject object;
    const AccessibleNode& node;
    std::string_view member;
    std::vector<AtSpiPendingAction>& actions;

    // Reads the call's next arguments; false when they are not of these
    // types.
    template <typename... Values>
    bool Read(Values&... values) {
        return (ReadArgument(arguments, values) && ...);
    }
};

struct AtSpiInterface {
    const char* name;
    bool (*offered)(const AtSpiObject& object, const AccessibleNode& node);
    AtSpiAnswer (*answer)(AtSpiCall& call);
    // The properties that GetAll gives, and the one that appends a
    // property's value as a variant (false for a property it lacks).
    std::vector<const char*> properties;
    bool (*property)(const AtSpiCall& call, std::string_view name, DBusWriter& message);
};

// The entries, each defined in its interface's file.
extern const AtSpiInterface kAtSpiAccessible;
extern const AtSpiInterface kAtSpiApplication;
extern const AtSpiInterface kAtSpiComponent;
extern const AtSpiInterface kAtSpiText;
extern const AtSpiInterface kAtSpiAction;

// The role and the states of an object, as the Accessible interface and the
// cache give them.
AtSpiRole RoleOfAtSpiObject(const AtSpiObject& object, const AccessibleNode& node);
std::uint64_t StatesOfAtSpiObject(const AtSpiObject& object, const AccessibleNode& node);

// The names of the interfaces an object offers, as "as", in the order of
// the dispatch's table; and its states, as "au" of two words.
void AppendInterfaces(DBusWriter& message, const AtSpiObject& object, const AccessibleNode& node);
void AppendStates(DBusWriter& message, std::uint64_t states);

}  // namespace forms::x11

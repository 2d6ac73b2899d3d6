#pragma once

// AT-SPI's numbers for what the form library describes: the roles and
// their names, and the state bits a node has, as Orca and libatspi read
// them.

#include <cstdint>

#include "platform/forms/Accessible.h"

namespace forms::x11 {

struct AtSpiRole {
    std::uint32_t code;  // AtspiRole
    const char* name;
};

// The application object's role.
AtSpiRole ApplicationRole();
AtSpiRole RoleOf(AccessibleRole role);

// What kind of object a node is, for its states.
enum class AtSpiKind { kApplication, kWindow, kControl };

// The AtspiStateType bits of a node, low word first.
std::uint64_t StatesOf(AtSpiKind kind, const AccessibleNode& node);

// AtspiStateType bits that events name.
inline constexpr int kStateShowing = 25;
inline constexpr int kStateChecked = 4;

}  // namespace forms::x11

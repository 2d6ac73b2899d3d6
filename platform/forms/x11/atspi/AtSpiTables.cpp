/*
 * Maps the form library's roles and node states to AT-SPI's numbers and names. Each function works
 * from its arguments alone and keeps no state.
 */
#include "platform/forms/x11/atspi/AtSpiTables.h"

namespace forms::x11 {

namespace {

// AtspiStateType bits.
enum StateBit : int {
    kStateActive = 1,
    kStateEnabled = 8,
    kStateSensitive = 24,
    kStateVisible = 30,
    kStateCheckable = 41,
};

}  // namespace

AtSpiRole ApplicationRole() { return {75, "application"}; }

AtSpiRole RoleOf(AccessibleRole role) {
    switch (role) {
        case AccessibleRole::Notification:
            return {101, "notification"};
        case AccessibleRole::Alert:
            return {2, "alert"};
        case AccessibleRole::Text:
            return {29, "label"};
        case AccessibleRole::StatusLine:
            return {54, "status bar"};
        case AccessibleRole::PushButton:
            return {43, "push button"};
        case AccessibleRole::ToggleButton:
            return {62, "toggle button"};
    }
    // The switch has no default, so a compiler can warn when a new role lacks a case. A value
    // outside the enum ends up here.
    return {67, "unknown"};
}

std::uint64_t StatesOf(AtSpiKind kind, const AccessibleNode& node) {
    std::uint64_t states = 0;
    // The shift is made in 64 bits because kStateCheckable is bit 41, which a 32-bit value cannot
    // hold.
    const auto set = [&](int bit) { states |= std::uint64_t{1} << bit; };
    if (kind == AtSpiKind::kApplication) {
        return states;
    }
    set(kStateEnabled);
    set(kStateSensitive);
    set(kStateVisible);
    if (node.states & kAccessibleShowing) {
        set(kStateShowing);
    }
    // The error report takes the keyboard when it shows.
    if (kind == AtSpiKind::kWindow && node.role == AccessibleRole::Alert) {
        set(kStateActive);
    }
    // Checkable follows from the role and checked from the node's state, so a toggle button that
    // is off still reports that it can be checked.
    if (node.role == AccessibleRole::ToggleButton) {
        set(kStateCheckable);
    }
    if (node.states & kAccessibleChecked) {
        set(kStateChecked);
    }
    return states;
}

}  // namespace forms::x11

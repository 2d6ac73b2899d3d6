/*
 * Holds an opened libsystemd together with pointers to its bus functions, so that callers need no
 * link-time dependency on it. Load makes the object, and calls then go through the pointers. The
 * bus, slot and message handles are passed in by the caller on each call; none is kept here.
 */
#pragma once

// sd-bus of libsystemd, opened at run time, for the bridge test's client
// and registry: a D-Bus implementation other than the program's own, so
// that the two check each other. Only the few functions the test uses are
// declared here, as libsystemd's sd-bus.h has them.

#include <cstdint>
#include <memory>

#include "platform/forms/x11/SharedLibrary.h"

extern "C" {
// These three stay incomplete: callers hold pointers to them, and the library creates and frees
// what they point to.
struct sd_bus;
struct sd_bus_message;
struct sd_bus_slot;
// Laid out in full, unlike the types above, so the order and types of its fields must match the
// library's own struct.
struct sd_bus_error {
    const char* name;
    const char* message;
    int need_free;
};
using sd_bus_message_handler_t = int (*)(sd_bus_message* message, void* userdata, sd_bus_error* error);
}

namespace forms::x11 {

// The lookup goes by name and carries no types, so a signature that differs from the library's
// would still load and go wrong only when called.
class SdBus {
public:
    // The library with every function below, or null when it is missing or
    // lacks one.
    static std::unique_ptr<SdBus> Load();

    // Message types, as sd_bus_message_get_type gives them.
    static constexpr std::uint8_t kMethodCall = 1;
    // These are the type numbers of the D-Bus message header itself.
    static constexpr std::uint8_t kMethodReturn = 2;
    static constexpr std::uint8_t kMethodError = 3;
    static constexpr std::uint8_t kSignal = 4;

    // Functions here that return int give a negative errno value on failure.
    int (*bus_new)(sd_bus** bus) = nullptr;
    // The address and the client flag must be set before bus_start.
    int (*bus_set_address)(sd_bus* bus, const char* address) = nullptr;
    int (*bus_set_bus_client)(sd_bus* bus, int client) = nullptr;
    int (*bus_start)(sd_bus* bus) = nullptr;
    // Closes without sending what is still queued: nothing waits on a peer.
    void (*bus_close)(sd_bus* bus) = nullptr;
    // Returns null, so that a handle can be released and cleared in one assignment.
    sd_bus* (*bus_unref)(sd_bus* bus) = nullptr;
    int (*bus_get_fd)(sd_bus* bus) = nullptr;
    int (*bus_get_events)(sd_bus* bus) = nullptr;
    // The time is an absolute one on the monotonic clock, in microseconds, with UINT64_MAX for no
    // timeout; a poll needs the difference from now.
    int (*bus_get_timeout)(sd_bus* bus, std::uint64_t* usec) = nullptr;
    // A positive result means that work was done and more may be waiting, so call it until it
    // gives 0 before polling.
    int (*bus_process)(sd_bus* bus, sd_bus_message** message) = nullptr;
    int (*bus_get_n_queued_write)(sd_bus* bus, std::uint64_t* count) = nullptr;
    int (*bus_get_unique_name)(sd_bus* bus, const char** name) = nullptr;
    int (*bus_call_method_async)(sd_bus* bus, sd_bus_slot** slot, const char* destination, const char* path,
                                 const char* interface, const char* member, sd_bus_message_handler_t callback,
                                 void* userdata, const char* types, ...) = nullptr;
    int (*bus_add_fallback)(sd_bus* bus, sd_bus_slot** slot, const char* prefix, sd_bus_message_handler_t callback,
                            void* userdata) = nullptr;
    int (*bus_match_signal_async)(sd_bus* bus, sd_bus_slot** slot, const char* sender, const char* path,
                                  const char* interface, const char* member, sd_bus_message_handler_t callback,
                                  sd_bus_message_handler_t install_callback, void* userdata) = nullptr;
    int (*bus_add_filter)(sd_bus* bus, sd_bus_slot** slot, sd_bus_message_handler_t callback, void* userdata) = nullptr;
    int (*bus_send)(sd_bus* bus, sd_bus_message* message, std::uint64_t* cookie) = nullptr;
    sd_bus_slot* (*slot_unref)(sd_bus_slot* slot) = nullptr;

    // The caller owns the new message and still has to unref it after bus_send.
    int (*message_new_method_return)(sd_bus_message* call, sd_bus_message** reply) = nullptr;
    int (*message_new_signal)(sd_bus* bus, sd_bus_message** message, const char* path, const char* interface,
                              const char* member) = nullptr;
    sd_bus_message* (*message_ref)(sd_bus_message* message) = nullptr;
    sd_bus_message* (*message_unref)(sd_bus_message* message) = nullptr;
    int (*reply_method_errorf)(sd_bus_message* call, const char* name, const char* format, ...) = nullptr;
    int (*message_get_type)(sd_bus_message* message, std::uint8_t* type) = nullptr;
    // This string and those of the next three belong to the message and last no longer than it
    // does.
    const char* (*message_get_path)(sd_bus_message* message) = nullptr;
    const char* (*message_get_interface)(sd_bus_message* message) = nullptr;
    const char* (*message_get_member)(sd_bus_message* message) = nullptr;
    const char* (*message_get_sender)(sd_bus_message* message) = nullptr;
    // The compiler cannot check the arguments against the type string, so each must have exactly
    // the type its letter asks for.
    int (*message_append)(sd_bus_message* message, const char* types, ...) = nullptr;
    int (*message_open_container)(sd_bus_message* message, char type, const char* contents) = nullptr;
    int (*message_close_container)(sd_bus_message* message) = nullptr;
    int (*message_read)(sd_bus_message* message, const char* types, ...) = nullptr;
    int (*message_enter_container)(sd_bus_message* message, char type, const char* contents) = nullptr;
    int (*message_exit_container)(sd_bus_message* message) = nullptr;
    int (*message_skip)(sd_bus_message* message, const char* types) = nullptr;

private:
    explicit SdBus(const char* file) : library_(file) {}

    // The pointers above are addresses inside this library and are of use only while it stays
    // open.
    SharedLibrary library_;
};

}  // namespace forms::x11

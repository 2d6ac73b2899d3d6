/*
 * Opens libsystemd at run time and looks up by name each function that SdBus declares. The result
 * is all or nothing: a caller gets an object ready for use, or null, and so needs to test only the
 * returned pointer and not the single functions.
 */
#include "tests/x11/SdBus.h"

namespace forms::x11 {

namespace {

// The library's soname has been libsystemd.so.0 since sd-bus became public.
constexpr const char* kLibraryFile = "libsystemd.so.0";

}  // namespace

std::unique_ptr<SdBus> SdBus::Load() {
    // The constructor is private, so std::make_unique could not call it; a member function can.
    std::unique_ptr<SdBus> bus(new SdBus(kLibraryFile));
    // The reference stays good to the end because the object is on the heap: moving bus hands over
    // its address and leaves library_ in place.
    const SharedLibrary& library = bus->library_;
    if (!library.Loaded()) {
        return nullptr;
    }
    // The chain stops at the first name that is not found, leaving the later pointers null. A
    // function added to the header needs a lookup here as well, or its pointer stays null in an
    // object that Load hands out as complete.
    const bool complete =
        library.Find("sd_bus_new", bus->bus_new) && library.Find("sd_bus_set_address", bus->bus_set_address) &&
        library.Find("sd_bus_set_bus_client", bus->bus_set_bus_client) &&
        library.Find("sd_bus_start", bus->bus_start) && library.Find("sd_bus_close", bus->bus_close) &&
        library.Find("sd_bus_unref", bus->bus_unref) && library.Find("sd_bus_get_fd", bus->bus_get_fd) &&
        library.Find("sd_bus_get_events", bus->bus_get_events) &&
        library.Find("sd_bus_get_timeout", bus->bus_get_timeout) && library.Find("sd_bus_process", bus->bus_process) &&
        library.Find("sd_bus_get_n_queued_write", bus->bus_get_n_queued_write) &&
        library.Find("sd_bus_get_unique_name", bus->bus_get_unique_name) &&
        library.Find("sd_bus_call_method_async", bus->bus_call_method_async) &&
        library.Find("sd_bus_add_fallback", bus->bus_add_fallback) &&
        library.Find("sd_bus_match_signal_async", bus->bus_match_signal_async) &&
        library.Find("sd_bus_add_filter", bus->bus_add_filter) && library.Find("sd_bus_send", bus->bus_send) &&
        library.Find("sd_bus_slot_unref", bus->slot_unref) &&
        library.Find("sd_bus_message_new_method_return", bus->message_new_method_return) &&
        library.Find("sd_bus_message_new_signal", bus->message_new_signal) &&
        library.Find("sd_bus_message_ref", bus->message_ref) &&
        library.Find("sd_bus_message_unref", bus->message_unref) &&
        library.Find("sd_bus_reply_method_errorf", bus->reply_method_errorf) &&
        library.Find("sd_bus_message_get_type", bus->message_get_type) &&
        library.Find("sd_bus_message_get_path", bus->message_get_path) &&
        library.Find("sd_bus_message_get_interface", bus->message_get_interface) &&
        library.Find("sd_bus_message_get_member", bus->message_get_member) &&
        library.Find("sd_bus_message_get_sender", bus->message_get_sender) &&
        library.Find("sd_bus_message_append", bus->message_append) &&
        library.Find("sd_bus_message_open_container", bus->message_open_container) &&
        library.Find("sd_bus_message_close_container", bus->message_close_container) &&
        library.Find("sd_bus_message_read", bus->message_read) &&
        library.Find("sd_bus_message_enter_container", bus->message_enter_container) &&
        library.Find("sd_bus_message_exit_container", bus->message_exit_container) &&
        library.Find("sd_bus_message_skip", bus->message_skip);
    // std::move is needed since bus is an operand here, not the whole returned expression. On
    // failure bus keeps the object and destroys it on return.
    return complete ? std::move(bus) : nullptr;
}

}  // namespace forms::x11

#include "platform/forms/x11/atspi/AtSpiBus.h"

#include <errno.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/forms/x11/atspi/BusAddress.h"

namespace forms::x11 {

namespace {

constexpr const char* kRegistryName = "org.a11y.atspi.Registry";
constexpr const char* kRegistryPath = "/org/a11y/atspi/registry";
constexpr const char* kRegistryInterface = "org.a11y.atspi.Registry";
constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";
constexpr const char* kSocketInterface = "org.a11y.atspi.Socket";
constexpr const char* kLauncherName = "org.a11y.Bus";
constexpr const char* kLauncherPath = "/org/a11y/bus";
constexpr const char* kDBusName = "org.freedesktop.DBus";
constexpr const char* kDBusPath = "/org/freedesktop/DBus";
constexpr const char* kUnknownObject = "org.freedesktop.DBus.Error.UnknownObject";
constexpr long kMaxAddressWords = 1024;  // of the root window's property, in 32-bit units
// A bus that has not answered a call by then is taken for hung.
constexpr std::int64_t kAnswerDeadlineMs = 1000;
// What one Process may take, so that a flood cannot hold the timers: the
// loop runs them between two turns.
constexpr int kMaxMessagesPerProcess = 64;
constexpr std::int64_t kProcessBudgetUs = 4000;
// Replies the bus has not taken yet. The largest, the cache's answer, is a
// few kilobytes, so this is about a megabyte; a bus or a client that does
// not read its replies loses the connection instead of growing the process.
constexpr std::uint64_t kMaxQueuedMessages = 256;
// What is still queued when the process ends gets this long to go out.
constexpr std::int64_t kFlushBudgetUs = 25000;
constexpr std::int64_t kMicrosecondsPerMillisecond = 1000;
constexpr std::int64_t kNanosecondsPerMicrosecond = 1000;
constexpr std::int64_t kMicrosecondsPerSecond = 1000000;

std::int64_t MonotonicMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * kMicrosecondsPerSecond + now.tv_nsec / kNanosecondsPerMicrosecond;
}

std::int64_t MonotonicMilliseconds() { return MonotonicMicroseconds() / kMicrosecondsPerMillisecond; }

// With TOVREL_A11Y_DEBUG=1, one line on stderr for each thing the bridge
// refuses or gives up; otherwise the bridge stays silent, as a guest's
// misbehaviour is no news for the user.
[[gnu::format(printf, 1, 2)]] void Trace(const char* format, ...) {
    static const bool enabled = [] {
        const char* value = std::getenv("TOVREL_A11Y_DEBUG");
        return value && std::strcmp(value, "1") == 0;
    }();
    if (!enabled) {
        return;
    }
    std::fprintf(stderr, "%s: accessibility: ", program_invocation_short_name);
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fputc('\n', stderr);
}

// The usable part of an address, with a trace line when something of it
// is dropped.
std::string SafeAddress(const std::string& address, const char* source) {
    std::string safe = UnixBusAddress(address);
    if (safe != address && !address.empty()) {
        Trace("ignored %s address entries that are no Unix socket: \"%.200s\"", source, address.c_str());
    }
    return safe;
}

}  // namespace

AtSpiBus::AtSpiBus(Display* display, Atom bus_atom, AtSpiObjects::PlacementOf placement_of)
    : display_(display), bus_atom_(bus_atom), placement_of_(std::move(placement_of)) {}

AtSpiBus::~AtSpiBus() { Stop(); }

void AtSpiBus::SetAccessible(WindowId window, AccessibleWindow* description) {
    if (description) {
        windows_[window] = description;
        if (objects_) {
            objects_->AddWindow(window, description);
            if (stage_ == Stage::kEmbedded) {
                events_->Announce(window);
            }
        }
        return;
    }
    if (objects_) {
        if (stage_ == Stage::kEmbedded) {
            events_->Withdraw(window);
        }
        objects_->RemoveWindow(window);
    }
    windows_.erase(window);
}

void AtSpiBus::Changed(WindowId window, const AccessibleTree& before, const AccessibleTree& after) {
    if (events_ && stage_ == Stage::kEmbedded) {
        events_->Changed(window, before, after);
    }
}

void AtSpiBus::FrameShown() { frame_shown_ = true; }

// --- Finding the bus ------------------------------------------------------------
// The address comes from the environment, else from the root window, where
// the bus launcher of an X11 session puts it. Under XWayland the property is
// missing: then the session bus is asked whether the launcher runs at all,
// for asking it for the address would start it.

void AtSpiBus::Discover() {
    stage_ = Stage::kNone;
    const char* variable = std::getenv("AT_SPI_BUS_ADDRESS");
    std::string address = SafeAddress(variable ? variable : "", "AT_SPI_BUS_ADDRESS");
    if (address.empty()) {
        address = SafeAddress(RootWindowAddress(), "AT_SPI_BUS");
    }
    if (!address.empty()) {
        Connect(address);
    } else if (std::getenv("WAYLAND_DISPLAY")) {
        AskSessionBus();
    }
}

std::string AtSpiBus::RootWindowAddress() const {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display_, DefaultRootWindow(display_), bus_atom_, 0, kMaxAddressWords, False,
                                          AnyPropertyType, &type, &format, &count, &after, &data);
    std::string address;
    if (status == Success && data && format == 8) {
        address.assign(reinterpret_cast<const char*>(data), count);
    }
    if (data) {
        XFree(data);
    }
    return address;
}

// A connection that is being set up: sd-bus connects, authenticates and
// says hello without blocking, as the loop serves it.
sd_bus* AtSpiBus::Open(const std::string& address) {
    if (!sd_) {
        sd_ = SdBus::Load();
    }
    if (!sd_) {
        return nullptr;
    }
    sd_bus* bus = nullptr;
    if (sd_->bus_new(&bus) < 0) {
        return nullptr;
    }
    if (sd_->bus_set_address(bus, address.c_str()) < 0 || sd_->bus_set_bus_client(bus, 1) < 0 ||
        sd_->bus_start(bus) < 0) {
        Trace("could not connect to \"%.200s\"", address.c_str());
        Close(bus);
        return nullptr;
    }
    return bus;
}

// The session bus as sd-bus would find it, but only through a Unix socket.
void AtSpiBus::AskSessionBus() {
    const char* variable = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string address = variable ? variable : runtime ? std::string("unix:path=") + runtime + "/bus" : "";
    address = SafeAddress(address, "DBUS_SESSION_BUS_ADDRESS");
    session_ = address.empty() ? nullptr : Open(address);
    if (!session_ || sd_->bus_call_method_async(session_, nullptr, kDBusName, kDBusPath, kDBusName, "NameHasOwner",
                                                OnHasOwner, this, "s", kLauncherName) < 0) {
        Stop();
        return;
    }
    stage_ = Stage::kAsking;
    AwaitAnswer();
}

int AtSpiBus::OnHasOwner(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    auto* self = static_cast<AtSpiBus*>(userdata);
    int owned = 0;
    if (self->sd_->message_read(reply, "b", &owned) <= 0 || !owned ||
        self->sd_->bus_call_method_async(self->session_, nullptr, kLauncherName, kLauncherPath, kLauncherName,
                                         "GetAddress", OnAddress, self, "") < 0) {
        self->session_done_ = true;
        self->Answered();
        return 0;
    }
    self->AwaitAnswer();
    return 0;
}

int AtSpiBus::OnAddress(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    auto* self = static_cast<AtSpiBus*>(userdata);
    const char* address = nullptr;
    if (self->sd_->message_read(reply, "s", &address) > 0 && address) {
        self->found_address_ = SafeAddress(address, "the bus launcher's");
    }
    self->session_done_ = true;
    self->Answered();
    return 0;
}

// --- Registering ----------------------------------------------------------------
// Connected, the application waits until some client listens for events,
// as the registry tells: before that no one would hear of it.

void AtSpiBus::Connect(const std::string& address) {
    bus_ = Open(address);
    if (!bus_) {
        Stop();
        return;
    }
    objects_ = std::make_unique<AtSpiObjects>(*sd_, placement_of_);
    dispatch_ = std::make_unique<AtSpiDispatch>(*objects_);
    events_ = std::make_unique<AtSpiEvents>(*objects_);
    for (const auto& [window, description] : windows_) {
        objects_->AddWindow(window, description);
    }
    // The filter sees every call before sd-bus looks for its object, and the
    // match goes before the question, so that no listener comes unseen
    // between the answer and it.
    if (sd_->bus_add_filter(bus_, &filter_slot_, OnIncoming, this) < 0 ||
        sd_->bus_match_signal_async(bus_, &match_slot_, nullptr, kRegistryPath, kRegistryInterface,
                                    "EventListenerRegistered", OnListenerRegistered, nullptr, this) < 0 ||
        sd_->bus_call_method_async(bus_, nullptr, kRegistryName, kRegistryPath, kRegistryInterface,
                                   "GetRegisteredEvents", OnRegisteredEvents, this, "") < 0) {
        Stop();
        return;
    }
    stage_ = Stage::kListening;
    AwaitAnswer();
}

int AtSpiBus::OnRegisteredEvents(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    auto* self = static_cast<AtSpiBus*>(userdata);
    const SdBus& sd = *self->sd_;
    self->Answered();
    const char* bus_name = nullptr;
    const char* event = nullptr;
    if (sd.message_enter_container(reply, 'a', "(ss)") <= 0) {
        Trace("the registry did not tell its listeners");
        self->failed_ = true;
        return 0;
    }
    const bool listened = sd.message_read(reply, "(ss)", &bus_name, &event) > 0;
    if (listened && self->stage_ == Stage::kListening && !self->Closing()) {
        self->Embed();
    }
    return 0;
}

int AtSpiBus::OnListenerRegistered(sd_bus_message*, void* userdata, sd_bus_error*) {
    auto* self = static_cast<AtSpiBus*>(userdata);
    if (self->stage_ == Stage::kListening && !self->Closing()) {
        self->Embed();
    }
    return 0;
}

void AtSpiBus::Embed() {
    if (!dispatch_->Attach(bus_) ||
        sd_->bus_call_method_async(bus_, nullptr, kRegistryName, kRootPath, kSocketInterface, "Embed", OnEmbedded, this,
                                   "(so)", objects_->UniqueName().c_str(), kRootPath) < 0) {
        failed_ = true;
        return;
    }
    stage_ = Stage::kEmbedding;
    AwaitAnswer();
}

int AtSpiBus::OnEmbedded(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    auto* self = static_cast<AtSpiBus*>(userdata);
    self->Answered();
    const char* desktop_name = nullptr;
    const char* desktop_path = nullptr;
    if (self->sd_->message_read(reply, "(so)", &desktop_name, &desktop_path) <= 0) {
        Trace("the registry refused to embed the application");
        self->failed_ = true;
        return 0;
    }
    if (self->Closing()) {
        return 0;
    }
    self->objects_->SetDesktop(desktop_name, desktop_path);
    self->stage_ = Stage::kEmbedded;
    for (const WindowId window : self->objects_->Windows()) {
        self->events_->Announce(window);
    }
    return 0;
}

// Every message comes here first. A call to a path that is not one of ours
// is refused at once, before sd-bus walks its object tree, which costs more
// the longer the path.
int AtSpiBus::OnIncoming(sd_bus_message* message, void* userdata, sd_bus_error*) {
    auto* self = static_cast<AtSpiBus*>(userdata);
    const SdBus& sd = *self->sd_;
    if (self->Closing()) {
        return 1;
    }
    std::uint8_t type = 0;
    if (sd.message_get_type(message, &type) < 0 || type != SdBus::kMethodCall) {
        return 0;
    }
    const char* path = sd.message_get_path(message);
    if (path && AtSpiObjects::Serves(path)) {
        return 0;
    }
    const char* sender = sd.message_get_sender(message);
    Trace("refused a call from %s to a path that is not ours (%zu bytes)", sender ? sender : "?",
          path ? std::strlen(path) : 0);
    sd.reply_method_errorf(message, kUnknownObject, "No such object");
    return 1;
}

void AtSpiBus::AwaitAnswer() { answer_due_ms_ = MonotonicMilliseconds() + kAnswerDeadlineMs; }

// Closing never sends what is still queued: a peer that does not read must
// not hold the program.
void AtSpiBus::Close(sd_bus*& bus) {
    if (!bus) {
        return;
    }
    sd_->bus_close(bus);
    bus = sd_->bus_unref(bus);
}

void AtSpiBus::Stop() {
    events_.reset();
    dispatch_.reset();
    objects_.reset();
    if (filter_slot_) {
        filter_slot_ = sd_->slot_unref(filter_slot_);
    }
    if (match_slot_) {
        match_slot_ = sd_->slot_unref(match_slot_);
    }
    Close(session_);
    Close(bus_);
    answer_due_ms_ = 0;
    stage_ = Stage::kNone;
}

// --- Serving --------------------------------------------------------------------

void AtSpiBus::Poll(pollfd& entry, int& timeout_ms) {
    entry = pollfd{-1, 0, 0};
    if (stage_ == Stage::kWaiting && frame_shown_ && !windows_.empty()) {
        Discover();
    }
    sd_bus* bus = Current();
    if (!bus) {
        return;
    }
    entry.fd = sd_->bus_get_fd(bus);
    entry.events = static_cast<short>(sd_->bus_get_events(bus));
    const std::int64_t now = MonotonicMicroseconds();
    std::int64_t due_us = answer_due_ms_ ? answer_due_ms_ * kMicrosecondsPerMillisecond : INT64_MAX;
    std::uint64_t bus_due = 0;
    if (sd_->bus_get_timeout(bus, &bus_due) >= 0 && bus_due < static_cast<std::uint64_t>(INT64_MAX)) {
        due_us = std::min(due_us, static_cast<std::int64_t>(bus_due));
    }
    if (due_us == INT64_MAX) {
        return;
    }
    const std::int64_t wait =
        due_us <= now ? 0 : (due_us - now + kMicrosecondsPerMillisecond - 1) / kMicrosecondsPerMillisecond;
    const int wait_ms = static_cast<int>(std::min<std::int64_t>(wait, INT_MAX));
    timeout_ms = timeout_ms < 0 ? wait_ms : std::min(timeout_ms, wait_ms);
}

bool AtSpiBus::Process() {
    sd_bus* bus = Current();
    if (!bus) {
        return false;
    }
    const std::int64_t started = MonotonicMicroseconds();
    for (int i = 0; i < kMaxMessagesPerProcess && MonotonicMicroseconds() - started < kProcessBudgetUs; ++i) {
        const int result = sd_->bus_process(bus, nullptr);
        if (result < 0) {
            Trace("gave up the bus: %s", std::strerror(-result));
            failed_ = true;
        }
        if (result <= 0) {
            break;
        }
    }
    std::uint64_t queued = 0;
    if (!failed_ && sd_->bus_get_n_queued_write(bus, &queued) >= 0 && queued > kMaxQueuedMessages) {
        Trace("dropped the connection: the bus took none of %llu queued messages",
              static_cast<unsigned long long>(queued));
        failed_ = true;
    }
    if (!failed_ && answer_due_ms_ && MonotonicMilliseconds() >= answer_due_ms_) {
        Trace("gave up the bus: no answer within %lld ms", static_cast<long long>(kAnswerDeadlineMs));
        failed_ = true;
    }
    // What the callbacks decided is done here, outside sd-bus, which does
    // not let a connection close inside its own callback.
    if (failed_) {
        failed_ = false;
        Stop();
        return false;
    }
    if (stage_ == Stage::kAsking && session_done_) {
        Close(session_);
        if (found_address_.empty()) {
            Stop();
        } else {
            Connect(found_address_);
        }
        return false;
    }
    if (!dispatch_) {
        return false;
    }
    bool ran = false;
    for (const AtSpiPendingAction& action : dispatch_->TakeActions()) {
        // An action may close its window and take back its description, or
        // open a report whose loop gives up the bus; the calls of the
        // actions after it are then answered with no.
        const bool can = dispatch_ && dispatch_->CanAct(action.window, action.id);
        if (dispatch_) {
            dispatch_->AnswerAction(action.call, can);
        } else {
            sd_->message_unref(action.call);
        }
        const auto window = windows_.find(action.window);
        if (!can || window == windows_.end()) {
            continue;
        }
        window->second->DoAction(action.id);
        ran = true;
    }
    return ran;
}

void AtSpiBus::Flush() {
    if (!bus_) {
        return;
    }
    closing_ = true;
    const std::int64_t end = MonotonicMicroseconds() + kFlushBudgetUs;
    for (;;) {
        std::uint64_t queued = 0;
        if (sd_->bus_get_n_queued_write(bus_, &queued) < 0 || queued == 0) {
            return;
        }
        if (sd_->bus_process(bus_, nullptr) < 0) {
            return;
        }
        const std::int64_t left = end - MonotonicMicroseconds();
        if (left <= 0) {
            Trace("left %llu messages unsent at the end", static_cast<unsigned long long>(queued));
            return;
        }
        pollfd entry{sd_->bus_get_fd(bus_), static_cast<short>(sd_->bus_get_events(bus_)), 0};
        const int wait_ms = static_cast<int>((left + kMicrosecondsPerMillisecond - 1) / kMicrosecondsPerMillisecond);
        if (poll(&entry, 1, wait_ms) < 0 && errno != EINTR) {
            return;
        }
    }
}

}  // namespace forms::x11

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
constexpr const char* kListenerRegistered = "EventListenerRegistered";
constexpr std::string_view kPeerInterface = "org.freedesktop.DBus.Peer";
constexpr const char* kUnknownObject = "org.freedesktop.DBus.Error.UnknownObject";
constexpr const char* kUnknownMethod = "org.freedesktop.DBus.Error.UnknownMethod";
constexpr long kMaxAddressWords = 1024;  // of the root window's property, in 32-bit units
// A bus that has not answered a call by then is taken for hung.
constexpr std::int64_t kAnswerDeadlineMs = 1000;
// What one Process may take, so that a flood cannot hold the timers: the
// loop runs them between two turns.
constexpr int kMaxMessagesPerProcess = 64;
constexpr std::int64_t kProcessBudgetUs = 4000;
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

// A connection that is being set up: it connects, authenticates and says
// hello without blocking, as the loop serves it.
std::unique_ptr<DBusConnection> AtSpiBus::Open(const std::string& address) {
    std::unique_ptr<DBusConnection> connection = DBusConnection::Open(address);
    if (!connection) {
        Trace("could not connect to \"%.200s\"", address.c_str());
    }
    return connection;
}

// The session bus as D-Bus clients find it, but only through a Unix socket.
void AtSpiBus::AskSessionBus() {
    const char* variable = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string address = variable ? variable : runtime ? std::string("unix:path=") + runtime + "/bus" : "";
    address = SafeAddress(address, "DBUS_SESSION_BUS_ADDRESS");
    session_ = address.empty() ? nullptr : Open(address);
    if (!session_) {
        Stop();
        return;
    }
    DBusWriter name;
    name.String(kLauncherName);
    session_->Call(kDBusName, kDBusPath, kDBusName, "NameHasOwner", name,
                   [this](const DBusMessage& reply) { OnHasOwner(reply); });
    stage_ = Stage::kAsking;
    AwaitAnswer();
}

void AtSpiBus::OnHasOwner(const DBusMessage& reply) {
    DBusReader body = reply.Body();
    bool owned = false;
    if (reply.type != DBusType::kReturn || !body.Boolean(owned) || !owned) {
        session_done_ = true;
        Answered();
        return;
    }
    session_->Call(kLauncherName, kLauncherPath, kLauncherName, "GetAddress", DBusWriter{},
                   [this](const DBusMessage& answer) { OnAddress(answer); });
    AwaitAnswer();
}

void AtSpiBus::OnAddress(const DBusMessage& reply) {
    DBusReader body = reply.Body();
    std::string_view address;
    if (reply.type == DBusType::kReturn && body.String(address)) {
        found_address_ = SafeAddress(std::string(address), "the bus launcher's");
    }
    session_done_ = true;
    Answered();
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
    objects_ = std::make_unique<AtSpiObjects>(placement_of_);
    objects_->Attach(bus_.get());
    dispatch_ = std::make_unique<AtSpiDispatch>(*objects_);
    events_ = std::make_unique<AtSpiEvents>(*objects_);
    for (const auto& [window, description] : windows_) {
        objects_->AddWindow(window, description);
    }
    bus_->SetHandler([this](const DBusMessage& message) { OnMessage(message); });
    // The match goes before the question, so that no listener comes unseen
    // between the answer and it. Only the registry's own news counts.
    DBusWriter rule;
    rule.String(std::string("type='signal',sender='") + kRegistryName + "',path='" + kRegistryPath + "',interface='" +
                kRegistryInterface + "',member='" + kListenerRegistered + "'");
    bus_->Send(kDBusName, kDBusPath, kDBusName, "AddMatch", rule);
    bus_->Call(kRegistryName, kRegistryPath, kRegistryInterface, "GetRegisteredEvents", DBusWriter{},
               [this](const DBusMessage& reply) { OnRegisteredEvents(reply); });
    stage_ = Stage::kListening;
    AwaitAnswer();
}

void AtSpiBus::OnRegisteredEvents(const DBusMessage& reply) {
    Answered();
    DBusReader body = reply.Body();
    // An array of listeners: whether it has one is all that counts, so the
    // element's type is left to the registry.
    if (reply.type != DBusType::kReturn || !body.EnterArray()) {
        Trace("the registry did not tell its listeners");
        failed_ = true;
        return;
    }
    registry_ = reply.sender;
    if (body.More() && stage_ == Stage::kListening && !Closing()) {
        Embed();
    }
}

void AtSpiBus::Embed() {
    if (objects_->UniqueName().empty()) {
        failed_ = true;
        return;
    }
    DBusWriter socket;
    objects_->AppendReference(socket, AtSpiObject{AtSpiObject::kRoot});
    bus_->Call(kRegistryName, kRootPath, kSocketInterface, "Embed", socket,
               [this](const DBusMessage& reply) { OnEmbedded(reply); });
    stage_ = Stage::kEmbedding;
    AwaitAnswer();
}

void AtSpiBus::OnEmbedded(const DBusMessage& reply) {
    Answered();
    DBusReader body = reply.Body();
    std::string_view desktop_name, desktop_path;
    if (reply.type != DBusType::kReturn || !body.EnterStruct() || !body.String(desktop_name) ||
        !body.ObjectPath(desktop_path) || !body.ExitStruct()) {
        Trace("the registry refused to embed the application");
        failed_ = true;
        return;
    }
    if (Closing()) {
        return;
    }
    objects_->SetDesktop(std::string(desktop_name), std::string(desktop_path));
    stage_ = Stage::kEmbedded;
    for (const WindowId window : objects_->Windows()) {
        events_->Announce(window);
    }
}

// Every call and signal comes here. A call to a path that is not one of
// ours is refused at once, whatever the path's length; at the end nothing
// is answered any more.
void AtSpiBus::OnMessage(const DBusMessage& message) {
    if (Closing()) {
        return;
    }
    if (message.type == DBusType::kSignal) {
        const bool from_registry = !registry_.empty() && message.sender == registry_;
        if (from_registry && message.member == kListenerRegistered && message.path == kRegistryPath &&
            message.interface == kRegistryInterface && stage_ == Stage::kListening) {
            Embed();
        }
        return;
    }
    if (!AtSpiObjects::Serves(message.path)) {
        Trace("refused a call from %.64s to a path that is not ours (%zu bytes)", std::string(message.sender).c_str(),
              message.path.size());
        bus_->ReplyError(DBusReplyTo::Of(message), kUnknownObject, "No such object");
        return;
    }
    if (message.interface == kPeerInterface) {
        if (message.member == "Ping") {
            bus_->Reply(DBusReplyTo::Of(message), DBusWriter{});
        } else {
            bus_->ReplyError(DBusReplyTo::Of(message), kUnknownMethod, "No such method");
        }
        return;
    }
    dispatch_->Handle(message);
}

void AtSpiBus::AwaitAnswer() { answer_due_ms_ = MonotonicMilliseconds() + kAnswerDeadlineMs; }

// Closing never sends what is still queued: a peer that does not read must
// not hold the program.
void AtSpiBus::Stop() {
    events_.reset();
    dispatch_.reset();
    objects_.reset();
    session_.reset();
    bus_.reset();
    answer_due_ms_ = 0;
    stage_ = Stage::kNone;
}

// --- Serving --------------------------------------------------------------------

void AtSpiBus::Poll(pollfd& entry, int& timeout_ms) {
    entry = pollfd{-1, 0, 0};
    if (stage_ == Stage::kWaiting && frame_shown_ && !windows_.empty()) {
        Discover();
    }
    DBusConnection* bus = Current();
    if (!bus) {
        return;
    }
    // Events the program queued since the last turn go out before it sleeps.
    bus->Write();
    entry.fd = bus->Fd();
    entry.events = bus->Events();
    if (bus->Pending() || bus->Failed()) {
        timeout_ms = 0;
        return;
    }
    if (answer_due_ms_ == 0) {
        return;
    }
    const std::int64_t wait = std::max<std::int64_t>(answer_due_ms_ - MonotonicMilliseconds(), 0);
    const int wait_ms = static_cast<int>(std::min<std::int64_t>(wait, INT_MAX));
    timeout_ms = timeout_ms < 0 ? wait_ms : std::min(timeout_ms, wait_ms);
}

bool AtSpiBus::Process(short revents) {
    DBusConnection* bus = Current();
    if (!bus) {
        return false;
    }
    const std::int64_t started = MonotonicMicroseconds();
    const bool readable = (revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    const auto spent = [started] { return MonotonicMicroseconds() - started >= kProcessBudgetUs; };
    if (!bus->Process(readable, kMaxMessagesPerProcess, spent)) {
        Trace("gave up the bus: %s", bus->Failure().c_str());
        failed_ = true;
    }
    if (!failed_ && answer_due_ms_ && MonotonicMilliseconds() >= answer_due_ms_) {
        Trace("gave up the bus: no answer within %lld ms", static_cast<long long>(kAnswerDeadlineMs));
        failed_ = true;
    }
    // What the handlers decided is done here, once the connection is done
    // with them.
    if (failed_) {
        failed_ = false;
        Stop();
        return false;
    }
    if (stage_ == Stage::kAsking && session_done_) {
        session_.reset();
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
        // actions after it are then answered with no, or not at all.
        const bool can = dispatch_ && dispatch_->CanAct(action.window, action.id);
        if (!dispatch_) {
            continue;
        }
        dispatch_->AnswerAction(action.call, can);
        bus_->Write();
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
        if (!bus_->Write() || bus_->QueuedBytes() == 0) {
            return;
        }
        const std::int64_t left = end - MonotonicMicroseconds();
        if (left <= 0) {
            Trace("left %zu bytes unsent at the end", bus_->QueuedBytes());
            return;
        }
        pollfd entry{bus_->Fd(), bus_->Events(), 0};
        const int wait_ms = static_cast<int>((left + kMicrosecondsPerMillisecond - 1) / kMicrosecondsPerMillisecond);
        if (poll(&entry, 1, wait_ms) < 0 && errno != EINTR) {
            return;
        }
        // Whatever comes meanwhile is read and dropped: only the login's
        // answer matters now, for what waits behind it.
        if (!bus_->Process((entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0, kMaxMessagesPerProcess,
                           [] { return false; })) {
            return;
        }
    }
}

}  // namespace forms::x11

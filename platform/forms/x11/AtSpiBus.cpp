/*
 * Connects the application to the accessibility bus through a chain of asynchronous steps and then
 * serves that connection from the backend's loop. Poll starts the search once a window is
 * described and a frame has been shown, then reports what to wait for. Process lets sd-bus run the
 * callbacks, which either advance stage_ or raise a flag that Process acts on afterwards. windows_
 * keeps the descriptions through all stages, while tree_ exists only between Connect and Stop and
 * is filled from it. Stop is final: it leaves stage_ at kNone, from which no new search begins.
 */
#include "platform/forms/x11/AtSpiBus.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <ctime>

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
constexpr long kMaxAddressWords = 1024;  // of the root window's property, in 32-bit units
// Messages handled in one Process, so that a flood cannot starve the window.
constexpr int kMaxMessagesPerProcess = 64;
constexpr std::int64_t kMicrosecondsPerMillisecond = 1000;
constexpr std::int64_t kMicrosecondsPerSecond = 1000000;

// Reads the clock that sd-bus deadlines are given in, so Poll can subtract one from the other. The
// divisor of 1000 here turns nanoseconds into microseconds: 2 s and 500000 ns give 2000500.
std::uint64_t MonotonicMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * kMicrosecondsPerSecond +
           static_cast<std::uint64_t>(now.tv_nsec) / kMicrosecondsPerMillisecond;
}

}  // namespace

AtSpiBus::AtSpiBus(Display* display, Atom bus_atom, AtSpiTree::PlacementOf placement_of)
    : display_(display), bus_atom_(bus_atom), placement_of_(std::move(placement_of)) {}

AtSpiBus::~AtSpiBus() { Stop(); }

// A null description takes the window back. The pointer is kept but not owned, so it must stay
// valid until then, because Process calls through it. Before a tree exists the window is only
// recorded, and Connect adds it later; one added before kEmbedded is announced by OnEmbedded.
void AtSpiBus::SetAccessible(WindowId window, AccessibleWindow* description) {
    if (description) {
        windows_[window] = description;
        if (tree_) {
            tree_->AddWindow(window, description);
            if (stage_ == Stage::kEmbedded) tree_->Announce(window);
        }
        return;
    }
    if (tree_) {
        // Withdrawn while the tree still holds the window, and only if it could have been
        // announced.
        if (stage_ == Stage::kEmbedded) tree_->Withdraw(window);
        tree_->RemoveWindow(window);
    }
    windows_.erase(window);
}

void AtSpiBus::Changed(WindowId window, int id, AccessibleChange change) {
    if (tree_) tree_->Changed(window, id, change);
}

void AtSpiBus::FrameShown() { frame_shown_ = true; }

// --- Finding the bus ------------------------------------------------------------
// The address comes from the environment, else from the root window, where
// the bus launcher of an X11 session puts it. Under XWayland the property is
// missing: then the session bus is asked whether the launcher runs at all,
// for asking it for the address would start it.

void AtSpiBus::Discover() {
    // Set first, so that a search that finds nothing is not repeated at every Poll; Connect and
    // AskSessionBus move on from here when they succeed.
    stage_ = Stage::kNone;
    const char* variable = std::getenv("AT_SPI_BUS_ADDRESS");
    std::string address = variable ? variable : "";
    if (address.empty()) address = RootWindowAddress();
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
    // Only with format 8 does count mean bytes. A missing property or another format leaves the
    // address empty, which Discover takes as not found.
    if (status == Success && data && format == 8) address.assign(reinterpret_cast<const char*>(data), count);
    if (data) XFree(data);
    return address;
}

void AtSpiBus::AskSessionBus() {
    sd_ = SdBus::Load();
    if (!sd_ || sd_->bus_open_user(&session_) < 0 ||
        sd_->bus_call_method_async(session_, nullptr, kDBusName, kDBusPath, kDBusName, "NameHasOwner", OnHasOwner, this,
                                   "s", kLauncherName) < 0) {
        Stop();
        return;
    }
    stage_ = Stage::kAsking;
}

// Ending with session_done_ set and found_address_ still empty tells Process that there is no bus
// to connect to. If GetAddress goes out instead, the flag waits for OnAddress.
int AtSpiBus::OnHasOwner(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    auto* self = static_cast<AtSpiBus*>(userdata);
    int owned = 0;
    if (self->sd_->message_read(reply, "b", &owned) < 0 || !owned ||
        self->sd_->bus_call_method_async(self->session_, nullptr, kLauncherName, kLauncherPath, kLauncherName,
                                         "GetAddress", OnAddress, self, "") < 0) {
        self->session_done_ = true;
    }
    return 0;
}

int AtSpiBus::OnAddress(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    auto* self = static_cast<AtSpiBus*>(userdata);
    const char* address = nullptr;
    // Copied, because the string belongs to the reply, while Process connects only after this
    // callback has returned.
    if (self->sd_->message_read(reply, "s", &address) >= 0 && address) self->found_address_ = address;
    self->session_done_ = true;
    return 0;
}

// --- Registering ----------------------------------------------------------------
// Connected, the application waits until some client listens for events,
// as the registry tells: before that no one would hear of it.

void AtSpiBus::Connect(const std::string& address) {
    // Already loaded when the address came by way of the session bus.
    if (!sd_) sd_ = SdBus::Load();
    if (!sd_ || sd_->bus_new(&bus_) < 0 || sd_->bus_set_address(bus_, address.c_str()) < 0 ||
        sd_->bus_set_bus_client(bus_, 1) < 0 || sd_->bus_start(bus_) < 0) {
        Stop();
        return;
    }
    // Built before the requests go out, since their callbacks lead to Embed, which uses it.
    tree_ = std::make_unique<AtSpiTree>(*sd_, placement_of_);
    for (const auto& [window, description] : windows_) tree_->AddWindow(window, description);
    // The match goes first, so that no listener comes unseen between the
    // answer and it.
    if (sd_->bus_match_signal_async(bus_, &match_slot_, nullptr, kRegistryPath, kRegistryInterface,
                                    "EventListenerRegistered", OnListenerRegistered, nullptr, this) < 0 ||
        sd_->bus_call_method_async(bus_, nullptr, kRegistryName, kRegistryPath, kRegistryInterface,
                                   "GetRegisteredEvents", OnRegisteredEvents, this, "") < 0) {
        Stop();
        return;
    }
    // The callbacks run only from bus_process, so they find this stage already set.
    stage_ = Stage::kListening;
}

int AtSpiBus::OnRegisteredEvents(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    auto* self = static_cast<AtSpiBus*>(userdata);
    const SdBus& sd = *self->sd_;
    const char* bus_name = nullptr;
    const char* event = nullptr;
    if (sd.message_enter_container(reply, 'a', "(ss)") <= 0) {
        self->failed_ = true;
        return 0;
    }
    // One entry is enough to show that someone listens. An empty list is no failure: the stage
    // stays kListening until the signal comes. The stage is checked because that signal may have
    // arrived first and started Embed already.
    const bool listened = sd.message_read(reply, "(ss)", &bus_name, &event) > 0;
    if (listened && self->stage_ == Stage::kListening) self->Embed();
    return 0;
}

int AtSpiBus::OnListenerRegistered(sd_bus_message*, void* userdata, sd_bus_error*) {
    auto* self = static_cast<AtSpiBus*>(userdata);
    if (self->stage_ == Stage::kListening) self->Embed();
    return 0;
}

// Attaches the tree to the connection before the registry is told the name and root path to reach
// it by.
void AtSpiBus::Embed() {
    if (!tree_->Attach(bus_) ||
        sd_->bus_call_method_async(bus_, nullptr, kRegistryName, kRootPath, kSocketInterface, "Embed", OnEmbedded, this,
                                   "(so)", tree_->UniqueName().c_str(), kRootPath) < 0) {
        failed_ = true;
        return;
    }
    stage_ = Stage::kEmbedding;
}

int AtSpiBus::OnEmbedded(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    auto* self = static_cast<AtSpiBus*>(userdata);
    const char* desktop_name = nullptr;
    const char* desktop_path = nullptr;
    if (self->sd_->message_read(reply, "(so)", &desktop_name, &desktop_path) <= 0) {
        self->failed_ = true;
        return 0;
    }
    // The desktop is set before the windows are announced, and stage_ changes first too, so later
    // changes in SetAccessible are announced directly.
    self->tree_->SetDesktop(desktop_name, desktop_path);
    self->stage_ = Stage::kEmbedded;
    for (const WindowId window : self->tree_->Windows()) self->tree_->Announce(window);
    return 0;
}

// Can be called at any stage and more than once: each handle is released only if set, and the
// unref calls return null, which clears it. The tree and the match slot go before the connection
// they were set up on.
void AtSpiBus::Stop() {
    tree_.reset();
    if (match_slot_) match_slot_ = sd_->slot_unref(match_slot_);
    if (session_) session_ = sd_->bus_flush_close_unref(session_);
    if (bus_) bus_ = sd_->bus_flush_close_unref(bus_);
    stage_ = Stage::kNone;
}

// --- Serving --------------------------------------------------------------------

void AtSpiBus::Poll(pollfd& entry, int& timeout_ms) {
    // poll skips a negative descriptor, so returning early leaves the entry inert and the timeout
    // as it was.
    entry = pollfd{-1, 0, 0};
    if (stage_ == Stage::kWaiting && frame_shown_ && !windows_.empty()) Discover();
    if (stage_ == Stage::kEmbedded) tree_->AnnounceRenewed();
    sd_bus* bus = Current();
    if (!bus) return;
    entry.fd = sd_->bus_get_fd(bus);
    entry.events = static_cast<short>(sd_->bus_get_events(bus));
    std::uint64_t due = 0;
    // UINT64_MAX is how sd-bus says that it has no deadline.
    if (sd_->bus_get_timeout(bus, &due) < 0 || due == UINT64_MAX) return;
    const std::uint64_t now = MonotonicMicroseconds();
    // Rounded up, so that the loop does not wake before the deadline and spin: 1500 microseconds
    // left give (1500 + 999) / 1000 = 2 ms, not 1. A deadline already past gives 0.
    const std::uint64_t wait =
        due <= now ? 0 : (due - now + kMicrosecondsPerMillisecond - 1) / kMicrosecondsPerMillisecond;
    const int wait_ms = static_cast<int>(std::min<std::uint64_t>(wait, INT_MAX));
    // A negative timeout means no limit, so the bus's wait replaces it; otherwise the shorter
    // wins, as 2 out of 10 and 2.
    timeout_ms = timeout_ms < 0 ? wait_ms : std::min(timeout_ms, wait_ms);
}

bool AtSpiBus::Process() {
    sd_bus* bus = Current();
    if (!bus) return false;
    for (int i = 0; i < kMaxMessagesPerProcess; ++i) {
        // A positive result means that something was handled and more may follow; 0 means nothing
        // is left for now.
        const int result = sd_->bus_process(bus, nullptr);
        if (result < 0) failed_ = true;
        if (result <= 0) break;
    }
    // What the callbacks decided is done here, outside sd-bus, which does
    // not let a connection close inside its own callback.
    if (failed_) {
        failed_ = false;
        Stop();
        return false;
    }
    if (stage_ == Stage::kAsking && session_done_) {
        // The session bus has served its purpose and is closed before the accessibility bus is
        // opened. Current then turns to bus_, as Connect leaves kAsking whether it succeeds or
        // fails.
        session_ = sd_->bus_flush_close_unref(session_);
        if (found_address_.empty()) {
            Stop();
        } else {
            Connect(found_address_);
        }
        return false;
    }
    if (!tree_) return false;
    bool ran = false;
    // Actions requested by clients run here, after the messages have been handled, and not inside
    // a bus callback.
    for (const auto& [window, id] : tree_->TakeActions()) {
        // An action may close its window and take back its description.
        const auto found = windows_.find(window);
        if (found == windows_.end()) continue;
        found->second->DoAction(id);
        ran = true;
        // Without a tree the bridge has stopped, and the remaining actions are dropped.
        if (!tree_) break;
    }
    return ran;
}

void AtSpiBus::Flush() {
    if (bus_) sd_->bus_flush(bus_);
}

}  // namespace forms::x11

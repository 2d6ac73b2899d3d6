#pragma once

// The bridge to AT-SPI 2, the accessibility bus of Linux desktops. It looks
// for the bus only after a described window has shown its first frame, and
// on a desktop without one it loads nothing and does nothing more. With a
// bus it opens sd-bus, and it makes itself known to the registry only when
// a screen reader or another client listens for events. The connection is
// served from the backend's own loop, through Poll and Process.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <poll.h>

#include "platform/forms/Accessible.h"
#include "platform/forms/Backend.h"
#include "platform/forms/x11/AtSpiTree.h"
#include "platform/forms/x11/SdBus.h"

// Last, because Xlib defines macros with common names.
#include <X11/Xlib.h>

namespace forms::x11 {

class AtSpiBus {
public:
    // `bus_atom` names the root window's AT_SPI_BUS property.
    AtSpiBus(Display* display, Atom bus_atom, AtSpiTree::PlacementOf placement_of);
    ~AtSpiBus();
    AtSpiBus(const AtSpiBus&) = delete;
    AtSpiBus& operator=(const AtSpiBus&) = delete;

    // What Backend::SetAccessible and Backend::AccessibleChanged are told.
    void SetAccessible(WindowId window, AccessibleWindow* description);
    void Changed(WindowId window, int id, AccessibleChange change);
    // A window's first frame is on the screen.
    void FrameShown();

    // Fills `entry` with the connection to wait on (fd -1 when none) and
    // lowers `timeout_ms` (-1: none) to when the bus next needs Process.
    void Poll(pollfd& entry, int& timeout_ms);
    // Reads and answers what came, then runs the actions a client asked for;
    // true when one ran.
    bool Process();
    // Sends what is still queued; before the process ends.
    void Flush();

private:
    enum class Stage {
        kWaiting,    // for a described window's first frame
        kAsking,     // the session bus, whether the accessibility bus runs
        kListening,  // connected, waiting for a client that listens
        kEmbedding,  // a client listens; the registry takes the application in
        kEmbedded,   // announced, answering and telling of changes
        kNone,       // no bus, or it failed: nothing more is done
    };

    void Discover();
    std::string RootWindowAddress() const;
    void AskSessionBus();
    void Connect(const std::string& address);
    void Embed();
    void Stop();
    sd_bus* Current() const { return stage_ == Stage::kAsking ? session_ : bus_; }

    static int OnHasOwner(sd_bus_message* reply, void* userdata, sd_bus_error* error);
    static int OnAddress(sd_bus_message* reply, void* userdata, sd_bus_error* error);
    static int OnRegisteredEvents(sd_bus_message* reply, void* userdata, sd_bus_error* error);
    static int OnListenerRegistered(sd_bus_message* signal, void* userdata, sd_bus_error* error);
    static int OnEmbedded(sd_bus_message* reply, void* userdata, sd_bus_error* error);

    Display* display_;
    Atom bus_atom_;
    AtSpiTree::PlacementOf placement_of_;
    Stage stage_ = Stage::kWaiting;
    bool frame_shown_ = false;
    std::map<WindowId, AccessibleWindow*> windows_;

    std::unique_ptr<SdBus> sd_;
    sd_bus* session_ = nullptr;
    sd_bus* bus_ = nullptr;
    sd_bus_slot* match_slot_ = nullptr;  // the registry's news of new listeners
    std::string found_address_;          // from the session bus, to connect to after its call
    bool session_done_ = false;          // the session bus has answered
    bool failed_ = false;                // a callback found the bus unusable
    std::unique_ptr<AtSpiTree> tree_;
};

}  // namespace forms::x11

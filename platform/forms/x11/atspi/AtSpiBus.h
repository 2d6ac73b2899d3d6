#pragma once

// The bridge to AT-SPI 2, the accessibility bus of Linux desktops. It looks
// for the bus only after a described window has shown its first frame, and
// on a desktop without one it does nothing more. With a bus it connects,
// and it makes itself known to the registry only when a screen reader or
// another client listens for events. The connection is served from the
// backend's own loop, through Poll and Process.
//
// The bus and its clients are guests: the program never waits on them.
// Only Unix-socket addresses are used, a bus that does not answer a call
// within a second is given up, each Process has a budget of messages and
// time, replies that the bus does not take cost the connection rather than
// memory, and at the end what is queued gets a few milliseconds.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <poll.h>

#include "platform/forms/Accessible.h"
#include "platform/forms/Backend.h"
#include "platform/forms/x11/atspi/AtSpiDispatch.h"
#include "platform/forms/x11/atspi/AtSpiEvents.h"
#include "platform/forms/x11/atspi/AtSpiObjects.h"
#include "platform/forms/x11/atspi/DBusConnection.h"

// Last, because Xlib defines macros with common names.
#include <X11/Xlib.h>

namespace forms::x11 {

class AtSpiBus {
public:
    // `bus_atom` names the root window's AT_SPI_BUS property.
    AtSpiBus(Display* display, Atom bus_atom, AtSpiObjects::PlacementOf placement_of);
    ~AtSpiBus();
    AtSpiBus(const AtSpiBus&) = delete;
    AtSpiBus& operator=(const AtSpiBus&) = delete;

    // What Backend::SetAccessible and Backend::AccessibleChanged are told.
    void SetAccessible(WindowId window, AccessibleWindow* description);
    void Changed(WindowId window, const AccessibleTree& before, const AccessibleTree& after);
    // A window's first frame is on the screen.
    void FrameShown();

    // Fills `entry` with the connection to wait on (fd -1 when none) and
    // lowers `timeout_ms` (-1: none) to when the bus next needs Process.
    void Poll(pollfd& entry, int& timeout_ms);
    // Reads and answers what came, within its budget, then runs the actions
    // a client asked for; true when one ran. `revents` is what the poll
    // found on the connection.
    bool Process(short revents);
    // Sends what it can of what is still queued, for a few milliseconds at
    // most; before the process ends.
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
    std::unique_ptr<DBusConnection> Open(const std::string& address);
    void Connect(const std::string& address);
    void Embed();
    void Stop();
    DBusConnection* Current() const { return stage_ == Stage::kAsking ? session_.get() : bus_.get(); }
    // A call whose answer the bridge waits for was sent, or came back.
    void AwaitAnswer();
    void Answered() { answer_due_ms_ = 0; }
    bool Closing() const { return closing_; }

    // What comes from the bus. None of these closes a connection: they
    // set failed_, and Process closes it once the connection is done.
    void OnHasOwner(const DBusMessage& reply);
    void OnAddress(const DBusMessage& reply);
    void OnRegisteredEvents(const DBusMessage& reply);
    void OnEmbedded(const DBusMessage& reply);
    void OnMessage(const DBusMessage& message);

    Display* display_;
    Atom bus_atom_;
    AtSpiObjects::PlacementOf placement_of_;
    Stage stage_ = Stage::kWaiting;
    bool frame_shown_ = false;
    std::map<WindowId, AccessibleWindow*> windows_;

    std::unique_ptr<DBusConnection> session_;
    std::unique_ptr<DBusConnection> bus_;
    std::string registry_;            // the registry's unique name, from its first answer
    std::string found_address_;       // from the session bus, to connect to after its call
    bool session_done_ = false;       // the session bus has answered
    bool failed_ = false;             // a callback found the bus unusable
    std::int64_t answer_due_ms_ = 0;  // when an awaited answer is overdue; 0: none awaited
    bool closing_ = false;            // the process ends: only sending is left
    // While connected: the objects, what serves them and what tells of them.
    std::unique_ptr<AtSpiObjects> objects_;
    std::unique_ptr<AtSpiDispatch> dispatch_;
    std::unique_ptr<AtSpiEvents> events_;
};

}  // namespace forms::x11

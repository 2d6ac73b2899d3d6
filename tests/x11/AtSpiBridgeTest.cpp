// The AT-SPI bridge in this process, on a private bus of its own with a
// registry that this test plays, as a screen reader meets it: between the
// description that the form library keeps and what Orca hears. A client
// connection asks what a reader asks and listens to the events.

#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/forms/AccessibleTree.h"
#include "platform/forms/x11/atspi/AtSpiBus.h"
#include "tests/x11/SdBus.h"

// Runs AtSpiBus against a dbus-daemon started for each test, while one sd-bus client plays both
// the registry and the screen reader. SetUp starts the daemon, takes the registry's name and only
// then builds the bridge, whose Embed call fills application_, the address that Ask uses. Tests
// change FakeWindow, which hands the old and new trees to the bridge, and then compare the events
// gathered in signals_ or the answers to calls. Bridge and client share the test's thread, so
// neither makes progress unless WaitFor is turning them.
extern char** environ;

namespace forms::x11 {
namespace {

// Part of every object path: the window ends in "/7" and its control 2 in "/7_2".
constexpr WindowId kWindow = 7;
constexpr const char* kRegistry = "org.a11y.atspi.Registry";
constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
// How long the test waits for the bridge or the bus before it fails.
constexpr auto kPatience = std::chrono::seconds(10);

// The ids start at 1 and follow the order of FakeWindow's nodes, because the tests find a node as
// nodes[id - 1]. A new control has to keep both in step.
enum Id { kDays = 1, kRedSwitch, kGreenSwitch, kReset, kHint };

// Tovrel's window in small: a text, the red switch with the green one parked
// beside the window, the reset button and the hint line. A click on the red
// switch parks it and shows the green one, as the program does.
class FakeWindow : public AccessibleWindow {
public:
    FakeWindow() {
        tree_.window = {kAccessibleWindowId,
                        AccessibleRole::Notification,
                        "Tovrel",
                        "",
                        kAccessibleShowing,
                        {0, 0, 121, 121},
                        false};
        // The window is 121 wide, so the green switch at x 130 lies wholly outside it. It is also
        // checked but not showing, which is what keeps it out of the children the bridge reports.
        tree_.nodes = {
            {kDays, AccessibleRole::Text, "Number Of Days", "8", kAccessibleShowing, {11, 80, 54, 13}, false},
            {kRedSwitch, AccessibleRole::ToggleButton, "The Switch", "", kAccessibleShowing, {72, 10, 41, 19}, true},
            {kGreenSwitch, AccessibleRole::ToggleButton, "The Switch", "", kAccessibleChecked, {130, 10, 41, 19}, true},
            {kReset, AccessibleRole::PushButton, "Reset Numbers", "", kAccessibleShowing, {0, 0, 15, 16}, true},
            {kHint, AccessibleRole::StatusLine, "Hint", "", kAccessibleShowing, {0, 108, 121, 13}, false},
        };
    }

    const AccessibleTree& Tree() const override { return tree_; }
    void DoAction(int id) override {
        // Recorded for every id, before any change, so that a test can tell both which actions
        // reached the window and that refused ones did not.
        actions.push_back(id);
        if (id == kRedSwitch) {
            Change([](AccessibleTree& tree) {
                // The two switches trade places and showing state in one change, so the bridge
                // compares a single pair of trees and never meets a state with both or neither
                // showing.
                tree.nodes[kRedSwitch - 1].states = 0;
                tree.nodes[kGreenSwitch - 1].states = kAccessibleShowing | kAccessibleChecked;
                tree.nodes[kGreenSwitch - 1].bounds.x = 72;
                tree.nodes[kRedSwitch - 1].bounds.x = 130;
            });
        }
    }

    // Changes the tree as a pass of the loop would, and tells the bridge.
    void Change(const std::function<void(AccessibleTree&)>& change) {
        // A copy, taken before the change, because the bridge is given both states to work out its
        // events from.
        const AccessibleTree before = tree_;
        change(tree_);
        // Null until SetUp has built the bridge; until then a change is made silently.
        if (bridge) {
            bridge->Changed(kWindow, before, tree_);
        }
    }

    // Borrowed from the fixture, which owns the bridge.
    AtSpiBus* bridge = nullptr;
    std::vector<int> actions;

private:
    AccessibleTree tree_;
};

// A reply or a signal, read into what the tests compare.
struct Message {
    // Stays 0 when no answer came, which equals neither a method return nor an error, so checks of
    // the type fail.
    std::uint8_t type = 0;
    std::string member;
    std::string path;
    std::string detail;
    // In a signal, the first of the two integers after the detail string; the second goes to
    // number.
    std::int32_t detail1 = 0;
    std::vector<std::string> strings;  // the paths of an array of references, or strings
    std::int32_t number = 0;
    bool flag = false;
};

class AtSpiBridgeTest : public ::testing::Test {
protected:
    // A failed assertion or a skip leaves SetUp early, yet TearDown still runs, so each resource
    // is stored in its member as soon as it exists and TearDown checks what is there.
    void SetUp() override {
        sd_ = SdBus::Load();
        if (!sd_) {
            GTEST_SKIP() << "libsystemd is not installed";
        }
        // A writable array, because mkdtemp replaces the X's in place.
        char scratch[] = "/tmp/tovrel-atspi-XXXXXX";
        ASSERT_NE(mkdtemp(scratch), nullptr);
        scratch_ = scratch;
        address_ = "unix:path=" + scratch_ + "/bus";
        std::string address_option = "--address=" + address_;
        // With --nofork the spawned process is the bus itself, so daemon_ is the process that
        // TearDown can end and wait for.
        std::vector<char*> argv = {const_cast<char*>("dbus-daemon"), const_cast<char*>("--session"),
                                   const_cast<char*>("--nofork"), address_option.data(), nullptr};
        if (posix_spawnp(&daemon_, "dbus-daemon", nullptr, nullptr, argv.data(), environ) != 0) {
            GTEST_SKIP() << "dbus-daemon is not installed";
        }
        const std::string socket = scratch_ + "/bus";
        struct stat info {};
        // The daemon creates its socket some time after the spawn returns, and connecting earlier
        // would fail. There is no bridge or client to serve yet, so WaitFor merely checks again
        // about every 10 ms.
        ASSERT_TRUE(WaitFor([&] { return stat(socket.c_str(), &info) == 0; }, false)) << "no bus";
        client_ = Open();
        ASSERT_NE(client_, nullptr);
        // The registry: one listener, so that the application registers,
        // unless the test wants none yet.
        ASSERT_GE(sd_->bus_add_fallback(client_, nullptr, "/org/a11y/atspi", OnRegistryCall, this), 0);
        // Sent without waiting for an answer. The bus handles one connection's messages in order,
        // so the match is in place once the RequestName call below is answered, and no event of
        // the bridge can be missed.
        ASSERT_GE(sd_->bus_match_signal_async(client_, nullptr, nullptr, nullptr, "org.a11y.atspi.Event.Object",
                                              nullptr, OnSignal, nullptr, this),
                  0);
        // The name must be owned before the bridge exists, since the bridge's questions to the
        // registry are addressed to it.
        Message owned = Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                             "su", kRegistry, 0u);
        ASSERT_EQ(owned.type, SdBus::kMethodReturn);
        // Set before the bridge is built, so that it joins the private bus and not that of the
        // desktop session.
        setenv("AT_SPI_BUS_ADDRESS", address_.c_str(), 1);
        // Puts the window at 400, 300 on the screen with a scale of 2, so a point x, y of the tree
        // appears at 400 + 2x, 300 + 2y.
        bridge_ = std::make_unique<AtSpiBus>(nullptr, 0, [](WindowId) { return AccessiblePlacement{400, 300, 2}; });
        window_.bridge = bridge_.get();
        bridge_->SetAccessible(kWindow, &window_);
        bridge_->FrameShown();
        // With no listener the application does not register, so there is no announcement to wait
        // for.
        if (listeners_ == 0) {
            return;
        }
        // Registered, the application announces its window.
        ASSERT_TRUE(WaitFor([&] { return !signals_.empty() && signals_.back().path == WindowPath(); }))
            << "the application did not register";
        // The new window is told by the application's root, and its showing by the window itself.
        EXPECT_EQ(SignalLines(), (std::vector<std::string>{"ChildrenChanged add 0 root", "StateChanged showing 1 7"}));
        // Each test starts from an empty list and sees only the events it causes.
        signals_.clear();
    }

    void TearDown() override {
        // The bridge goes first, while its bus is still running.
        bridge_.reset();
        if (client_) {
            sd_->bus_close(client_);
            sd_->bus_unref(client_);
        }
        unsetenv("AT_SPI_BUS_ADDRESS");
        // The check matters: kill with process id 0 would signal the test's whole process group.
        if (daemon_ > 0) {
            kill(daemon_, SIGTERM);
            // Reaps the daemon, and makes sure it has ended before its directory is removed.
            waitpid(daemon_, nullptr, 0);
        }
        if (!scratch_.empty()) {
            std::filesystem::remove_all(scratch_);
        }
    }

    // Returns a started connection that the caller must close and unref, or null. Marking it as a
    // bus client makes sd-bus send the Hello that a message bus demands before anything else.
    sd_bus* Open() {
        sd_bus* bus = nullptr;
        if (sd_->bus_new(&bus) < 0) {
            return nullptr;
        }
        if (sd_->bus_set_address(bus, address_.c_str()) < 0 || sd_->bus_set_bus_client(bus, 1) < 0 ||
            sd_->bus_start(bus) < 0) {
            return nullptr;
        }
        return bus;
    }

    // Serves the bridge and the client, as the program's loop and the
    // reader's do, until `done` holds.
    bool WaitFor(const std::function<bool()>& done, bool serve = true) {
        // The condition is tested before the deadline, so one that already holds returns true
        // without serving anything.
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            // poll ignores entries with a negative descriptor, so a missing bridge or client needs
            // no special case, and with neither the call is a plain short sleep.
            pollfd entries[2] = {{-1, 0, 0}, {-1, 0, 0}};
            int timeout = 10;
            if (serve && bridge_) {
                // The bridge fills in its entry and may change the timeout to suit itself.
                bridge_->Poll(entries[0], timeout);
            }
            if (client_) {
                entries[1] = {sd_->bus_get_fd(client_), static_cast<short>(sd_->bus_get_events(client_)), 0};
            }
            // Capped at 10 ms, so that done and the deadline are looked at often: a timeout of 3
            // stays 3, while 250 and the endless -1 both become 10.
            poll(entries, 2, std::min(timeout < 0 ? 10 : timeout, 10));
            if (serve && bridge_) {
                bridge_->Process(entries[0].revents);
            }
            // sd-bus handles at most one message a call, and messages it has already read from the
            // socket would not wake poll, so the queue is drained here. The registry's answers,
            // OnSignal and the replies to Call all run inside this loop.
            while (client_ && sd_->bus_process(client_, nullptr) > 0) {
            }
        }
        return true;
    }

    // A call from the client, and its answer.
    template <typename... Arguments>
    Message Call(const char* destination, const char* path, const char* interface, const char* member,
                 const char* types = nullptr, Arguments... arguments) {
        // Sends without blocking and then turns WaitFor, because a blocking call would wait for a
        // bridge that this same thread has to serve. The arguments go through C varargs, so their
        // types must match the type string exactly, such as 0u for "u".
        Message answer;
        bool answered = false;
        // The callback is a plain C function pointer and cannot capture, so what it needs travels
        // through userdata.
        struct Pending {
            Message* answer;
            bool* answered;
            AtSpiBridgeTest* test;
        } pending{&answer, &answered, this};
        const auto on_reply = [](sd_bus_message* reply, void* userdata, sd_bus_error*) {
            auto* p = static_cast<Pending*>(userdata);
            *p->answer = p->test->Read(reply);
            *p->answered = true;
            return 0;
        };
        sd_bus_slot* slot = nullptr;
        const int sent = sd_->bus_call_method_async(client_, &slot, destination, path, interface, member, on_reply,
                                                    &pending, types, arguments...);
        EXPECT_GE(sent, 0) << member;
        EXPECT_TRUE(WaitFor([&] { return answered; })) << member << " was not answered";
        // Dropping the slot cancels a call that is still unanswered. Without this a late reply
        // would write to locals of a function that has returned.
        if (slot) {
            sd_->slot_unref(slot);
        }
        return answer;
    }

    // Usable only after registration, since application_ is empty until the bridge has called
    // Embed.
    template <typename... Arguments>
    Message Ask(const std::string& path, const char* interface, const char* member, const char* types = nullptr,
                Arguments... arguments) {
        return Call(application_.c_str(), path.c_str(), interface, member, types, arguments...);
    }

    // What the tests read of a message: its kind, and for a return its
    // first argument, whichever of the few shapes the bridge gives.
    Message Read(sd_bus_message* message) {
        // The shapes are tried one after another: an array of references, one reference, an
        // integer, a boolean. A read of the wrong type fails without consuming the argument, so
        // the next attempt starts at the same place. A return of another shape, such as a string,
        // leaves the defaults and only its type can be checked.
        Message read;
        sd_->message_get_type(message, &read.type);
        const char* member = sd_->message_get_member(message);
        const char* path = sd_->message_get_path(message);
        read.member = member ? member : "";
        read.path = path ? path : "";
        if (read.type == SdBus::kSignal) {
            const char* detail = nullptr;
            // Takes only the leading string and two integers of an event; what follows them in the
            // body stays unread.
            sd_->message_read(message, "sii", &detail, &read.detail1, &read.number);
            read.detail = detail ? detail : "";
            return read;
        }
        // An error keeps just its type, which is all the tests compare.
        if (read.type != SdBus::kMethodReturn) {
            return read;
        }
        const char* text = nullptr;
        if (sd_->message_enter_container(message, 'a', "(so)") > 0) {
            const char* name = nullptr;
            while (sd_->message_read(message, "(so)", &name, &text) > 0) {
                // Copied, because the text belongs to the message and goes away with it.
                read.strings.emplace_back(text);
            }
        } else if (sd_->message_read(message, "(so)", &text, &text) > 0) {
            // Both parts were read into the same pointer, the bus name first, so the path is what
            // remains.
            read.strings.emplace_back(text);
        } else if (int flag = 0;
                   sd_->message_read(message, "i", &read.number) <= 0 && sd_->message_read(message, "b", &flag) > 0) {
            read.flag = flag != 0;
        }
        return read;
    }

    static int OnRegistryCall(sd_bus_message* call, void* userdata, sd_bus_error*) {
        auto* test = static_cast<AtSpiBridgeTest*>(userdata);
        const SdBus& sd = *test->sd_;
        const std::string member = sd.message_get_member(call) ? sd.message_get_member(call) : "";
        sd_bus_message* reply = nullptr;
        // Made before the member is looked at, so a registry method not handled below is answered
        // with an empty return and the bridge is not left waiting.
        sd.message_new_method_return(call, &reply);
        if (member == "GetRegisteredEvents") {
            // The only way to address the bridge before it registers; the quiet registry test
            // relies on it.
            test->bridge_name_ = sd.message_get_sender(call) ? sd.message_get_sender(call) : "";
            if (test->listeners_ > 0) {
                // An array is given as its length followed by its elements: one pair here, none in
                // the other branch.
                sd.message_append(reply, "a(ss)", 1, ":1.0", "object:");
            } else {
                sd.message_append(reply, "a(ss)", 0);
            }
        } else if (member == "Embed") {
            const char* name = nullptr;
            const char* path = nullptr;
            sd.message_read(call, "(so)", &name, &path);
            // The name the application registers under; from here on Ask can reach it.
            test->application_ = name ? name : "";
            sd.message_append(reply, "(so)", sd.message_get_sender(call), "/org/a11y/atspi/accessible/root");
        }
        sd.bus_send(test->client_, reply, nullptr);
        sd.message_unref(reply);
        // A positive result tells sd-bus that the call has been dealt with, so it sends no error
        // of its own.
        return 1;
    }

    static int OnSignal(sd_bus_message* signal, void* userdata, sd_bus_error*) {
        auto* test = static_cast<AtSpiBridgeTest*>(userdata);
        // Read at once, in order of arrival, since the message is only borrowed for the callback.
        test->signals_.push_back(test->Read(signal));
        return 0;
    }

    std::string WindowPath() const { return "/org/a11y/atspi/accessible/" + std::to_string(kWindow); }
    std::string ControlPath(int id) const { return WindowPath() + "_" + std::to_string(id); }

    // The signals so far, as "Member detail detail1 path-end".
    std::vector<std::string> SignalLines() const {
        std::vector<std::string> lines;
        for (const Message& signal : signals_) {
            // Leaves out the second integer: "TextChanged insert 0 7_1" shows the offset but not
            // the length.
            lines.push_back(signal.member + " " + signal.detail + " " + std::to_string(signal.detail1) + " " +
                            signal.path.substr(signal.path.rfind('/') + 1));
        }
        return lines;
    }

    // Tells that a listener came, in the registry's words, from `bus`.
    void TellListenerRegistered(sd_bus* bus) {
        // The body is the same whoever sends it; only the connection given as bus decides which
        // sender the bridge sees.
        sd_bus_message* signal = nullptr;
        ASSERT_GE(sd_->message_new_signal(bus, &signal, "/org/a11y/atspi/registry", "org.a11y.atspi.Registry",
                                          "EventListenerRegistered"),
                  0);
        sd_->message_append(signal, "ss", ":1.9", "object:");
        ASSERT_GE(sd_->bus_send(bus, signal, nullptr), 0);
        sd_->message_unref(signal);
    }

    // Read in SetUp and by the registry's answer, so a derived fixture must set it in its
    // constructor.
    int listeners_ = 1;        // what the registry reports at first
    std::string bridge_name_;  // the bridge's connection, as it asked the registry
    std::unique_ptr<SdBus> sd_;
    std::string scratch_;
    std::string address_;
    pid_t daemon_ = 0;
    sd_bus* client_ = nullptr;
    std::string application_;
    std::vector<Message> signals_;
    // Declared before bridge_, which holds a pointer to it: members are destroyed in reverse
    // order, so the window outlives the bridge.
    FakeWindow window_;
    std::unique_ptr<AtSpiBus> bridge_;
};

TEST_F(AtSpiBridgeTest, ChildrenAreTheShowingControlsInOrder) {
    const Message children = Ask(WindowPath(), kAccessible, "GetChildren");
    // The parked green switch is left out and the rest close up, so an index is not simply the id
    // less one: Reset has id 4 but index 2.
    EXPECT_EQ(children.strings, (std::vector<std::string>{ControlPath(kDays), ControlPath(kRedSwitch),
                                                          ControlPath(kReset), ControlPath(kHint)}));
    const struct {
        int id;
        std::int32_t index;
    } cases[] = {{kDays, 0}, {kRedSwitch, 1}, {kReset, 2}, {kHint, 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(Ask(ControlPath(c.id), kAccessible, "GetIndexInParent").number, c.index) << c.id;
        EXPECT_EQ(Ask(WindowPath(), kAccessible, "GetChildAtIndex", "i", c.index).strings,
                  std::vector<std::string>{ControlPath(c.id)});
    }
    // The parked switch is no object a reader can reach.
    EXPECT_EQ(Ask(ControlPath(kGreenSwitch), kAccessible, "GetRole").type, SdBus::kMethodError);
    // Index 4 is one past the last of the four children. It is answered with the null reference
    // and not with an error.
    EXPECT_EQ(Ask(WindowPath(), kAccessible, "GetChildAtIndex", "i", 4).strings,
              std::vector<std::string>{"/org/a11y/atspi/null"});
}

TEST_F(AtSpiBridgeTest, CacheGivesTheWindowAndItsChildrenInOneAnswer) {
    // Holds a reference of its own, taken in the callback, because sd-bus lets go of the reply
    // when the callback returns. It is released after the items are read.
    sd_bus_message* reply = nullptr;
    bool answered = false;
    struct Pending {
        sd_bus_message** reply;
        bool* answered;
        const SdBus* sd;
    } pending{&reply, &answered, sd_.get()};
    sd_->bus_call_method_async(
        client_, nullptr, application_.c_str(), "/org/a11y/atspi/cache", "org.a11y.atspi.Cache", "GetItems",
        [](sd_bus_message* m, void* userdata, sd_bus_error*) {
            auto* p = static_cast<Pending*>(userdata);
            *p->reply = p->sd->message_ref(m);
            *p->answered = true;
            return 0;
        },
        &pending, nullptr);
    ASSERT_TRUE(WaitFor([&] { return answered; }));
    ASSERT_GT(sd_->message_enter_container(reply, 'a', "((so)(so)(so)iiassusau)"), 0);
    std::vector<std::string> items;
    // Entering yields 0 once the array has no more elements, which ends the loop.
    while (sd_->message_enter_container(reply, 'r', "(so)(so)(so)iiassusau") > 0) {
        const char *name = nullptr, *path = nullptr, *spoken = nullptr, *description = nullptr;
        std::int32_t index = 0, children = 0;
        std::uint32_t role = 0;
        // The fields must be taken in the order of the signature, and those not compared skipped,
        // because a structure can only be left once all of it has been consumed.
        sd_->message_read(reply, "(so)", &name, &path);
        std::string item = std::string(path).substr(std::string(path).rfind('/') + 1);
        sd_->message_skip(reply, "(so)(so)");
        sd_->message_read(reply, "ii", &index, &children);
        sd_->message_skip(reply, "as");
        sd_->message_read(reply, "sus", &spoken, &role, &description);
        sd_->message_skip(reply, "au");
        sd_->message_exit_container(reply);
        items.push_back(item + " " + std::to_string(index) + " " + std::to_string(children) + " " +
                        std::to_string(role) + " " + spoken);
    }
    sd_->message_unref(reply);
    // Each line is path end, index, child count, role number and spoken name. The window has four
    // children, the green switch is missing, and the days field is spoken with its value: "Number
    // Of Days" and "8" become "Number Of Days 8."
    EXPECT_EQ(items, (std::vector<std::string>{
                         "7 0 4 101 Tovrel",
                         "7_1 0 0 29 Number Of Days 8.",
                         "7_2 1 0 62 The Switch",
                         "7_4 2 0 43 Reset Numbers",
                         "7_5 3 0 54 Hint",
                     }));
}

TEST_F(AtSpiBridgeTest, GeometryIsInDevicePixelsOnTheScreen) {
    // The last argument picks the origin. With 0 it is the screen: 560, 324 less 400, 300 is 160,
    // 24, and halved 80, 12, inside the red switch at 72 to 113 by 10 to 29. With 1 it is the
    // window: 24, 164 halves to 12, 82, inside the days field at 11 to 65 by 80 to 93.
    EXPECT_EQ(
        Ask(WindowPath(), "org.a11y.atspi.Component", "GetAccessibleAtPoint", "iiu", 400 + 2 * 80, 300 + 2 * 12, 0u)
            .strings,
        std::vector<std::string>{ControlPath(kRedSwitch)});
    EXPECT_EQ(Ask(WindowPath(), "org.a11y.atspi.Component", "GetAccessibleAtPoint", "iiu", 2 * 12, 2 * 82, 1u).strings,
              std::vector<std::string>{ControlPath(kDays)});
}

TEST_F(AtSpiBridgeTest, AResetIsToldAndTheWindowShownAnew) {
    // One new value causes four events: the old text goes, the new one comes, the accessible name
    // changes because it contains the value, and the window is announced as showing again.
    window_.Change([](AccessibleTree& tree) { tree.nodes[kDays - 1].value = "1"; });
    // Waits for at least four, while the comparison below is exact, so a surplus event that has
    // already arrived fails the test too.
    ASSERT_TRUE(WaitFor([&] { return signals_.size() >= 4; }));
    EXPECT_EQ(SignalLines(), (std::vector<std::string>{
                                 "TextChanged delete 0 7_1",
                                 "TextChanged insert 0 7_1",
                                 "PropertyChange accessible-name 0 7_1",
                                 "StateChanged showing 1 7",
                             }));
    EXPECT_EQ(Ask(ControlPath(kDays), "org.a11y.atspi.Text", "GetText", "ii", 0, -1).type, SdBus::kMethodReturn);
}

TEST_F(AtSpiBridgeTest, ActionsRunAfterTheBusAndAreAnsweredWithWhetherTheyRan) {
    // The switch's click parks it and shows the green one: the children
    // change places, and a reader is told so.
    EXPECT_TRUE(Ask(ControlPath(kRedSwitch), "org.a11y.atspi.Action", "DoAction", "i", 0).flag);
    // Checked right after the answer: by the time the reader hears true, the action has run.
    EXPECT_EQ(window_.actions, std::vector<int>{kRedSwitch});
    ASSERT_TRUE(WaitFor([&] { return signals_.size() >= 4; }));
    // Both switches have index 1, since only one of them shows at a time and Days alone precedes
    // them. The child removed and the child added therefore carry the same number.
    EXPECT_EQ(SignalLines(), (std::vector<std::string>{
                                 "StateChanged showing 0 7_2",
                                 "ChildrenChanged remove 1 7",
                                 "ChildrenChanged add 1 7",
                                 "StateChanged showing 1 7_3",
                             }));
    EXPECT_EQ(Ask(WindowPath(), kAccessible, "GetChildAtIndex", "i", 1).strings,
              std::vector<std::string>{ControlPath(kGreenSwitch)});

    // The parked red switch is no object any more: its action is refused.
    EXPECT_EQ(Ask(ControlPath(kRedSwitch), "org.a11y.atspi.Action", "DoAction", "i", 0).type, SdBus::kMethodError);
    // Reset is showing, so its object exists, but its only action is number 0. A wrong action
    // number is answered with false, unlike the missing object above.
    EXPECT_EQ(Ask(ControlPath(kReset), "org.a11y.atspi.Action", "DoAction", "i", 1).flag, false);
    // Still the single entry from the first click: neither later call reached the window.
    EXPECT_EQ(window_.actions, std::vector<int>{kRedSwitch});
}

// A registry that has no listener yet: the application waits for its news.
class AtSpiBridgeQuietRegistryTest : public AtSpiBridgeTest {
protected:
    // Runs before SetUp, which then finds no listener and returns without waiting for a
    // registration.
    AtSpiBridgeQuietRegistryTest() { listeners_ = 0; }
};

TEST_F(AtSpiBridgeQuietRegistryTest, OnlyTheRegistrysNewsOfAListenerCounts) {
    // The Ping below is sent to this name, as application_ stays empty while the bridge is
    // unregistered.
    ASSERT_TRUE(WaitFor([&] { return !bridge_name_.empty(); })) << "the bridge did not ask the registry";
    // Another client tells of a listener in the registry's words. Its call
    // to the bus after the signal comes back once the bus has routed the
    // signal, so the bridge meets the signal before the Ping that follows.
    sd_bus* other = Open();
    ASSERT_NE(other, nullptr);
    TellListenerRegistered(other);
    // Call and WaitFor work on client_, so the swap lets them serve the stranger's connection. The
    // registry's connection rests meanwhile and is put back before anything is asked of the
    // bridge.
    std::swap(client_, other);
    const Message id = Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId");
    std::swap(client_, other);
    sd_->bus_close(other);
    sd_->bus_unref(other);
    ASSERT_EQ(id.type, SdBus::kMethodReturn);
    EXPECT_EQ(Call(bridge_name_.c_str(), "/org/a11y/atspi/accessible/root", "org.freedesktop.DBus.Peer", "Ping").type,
              SdBus::kMethodReturn);
    EXPECT_TRUE(application_.empty()) << "the application registered on a stranger's word";
    // The registry's own news.
    TellListenerRegistered(client_);
    // Same signal, same words, but sent by the connection that owns the registry's name, and now
    // the application registers.
    ASSERT_TRUE(WaitFor([&] { return !application_.empty(); })) << "the application did not register";
    // Registering late must lead to the same announcement of the window as registering at the
    // start.
    ASSERT_TRUE(WaitFor([&] { return !signals_.empty() && signals_.back().path == WindowPath(); }));
}

}  // namespace
}  // namespace forms::x11

// The bridge's connection against a bus the test plays on a socket of its
// own: the login and the Hello, in that order and with nothing before; a
// peer's flood that stays on the socket; and each way a bus can break the
// connection, which must fail it rather than hold or grow the program.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/forms/x11/atspi/DBusConnection.h"

namespace forms::x11 {
namespace {

// Plays both ends of a D-Bus socket in a single thread: the test steps FakeBus by hand, and the
// connection under test goes on when Process or Write is called. The order matters: Open connects
// and sends the login, Accept takes the connection, the login is read and answered, and only then
// do messages flow. LogIn packs these steps for tests that begin after the Hello. This patience
// bounds each wait of the bus for bytes, so a silent client fails a test instead of hanging it.
constexpr int kPatienceMs = 5000;

bool Never() { return false; }

// Serves one client at a time. Accept must come before anything is read or written, as peer_ is -1
// until then. The object owns its directory, the listening socket and the accepted one.
class FakeBus {
public:
    FakeBus() {
        // mkdtemp writes the final name over the X's, so the pattern has to be a writable array
        // rather than a literal.
        char pattern[] = "/tmp/tovrel-dbus-XXXXXX";
        dir_ = mkdtemp(pattern);
        const std::string path = dir_ + "/bus";
        address_ = "unix:path=" + path;
        listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un name{};
        name.sun_family = AF_UNIX;
        std::snprintf(name.sun_path, sizeof name.sun_path, "%s", path.c_str());
        EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&name), sizeof name), 0);
        // Listening from the constructor on lets Open connect before Accept is called: the waiting
        // connection is kept in the backlog.
        EXPECT_EQ(listen(listener_, 4), 0);
    }
    ~FakeBus() {
        Hang();
        close(listener_);
        std::filesystem::remove_all(dir_);
    }
    // A copy would close the same descriptors and remove the same directory a second time.
    FakeBus(const FakeBus&) = delete;
    FakeBus& operator=(const FakeBus&) = delete;

    const std::string& Address() const { return address_; }
    void Accept() { peer_ = accept(listener_, nullptr, nullptr); }
    void Hang() {
        if (peer_ >= 0) {
            close(peer_);
            // The mark lets Hang run again, as it does from the destructor after a test has
            // already hung up.
            peer_ = -1;
        }
    }
    void Write(const std::string& bytes) {
        // With MSG_NOSIGNAL, writing to a client that has closed fails this check instead of
        // ending the test program with SIGPIPE.
        ASSERT_EQ(send(peer_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    // Reads until `count` bytes have come, or the patience runs out.
    std::string Read(std::size_t count) {
        std::string bytes;
        while (bytes.size() < count) {
            pollfd entry{peer_, POLLIN, 0};
            // The wait starts over with each piece, so the patience bounds a silence and not the
            // whole read.
            if (poll(&entry, 1, kPatienceMs) <= 0) {
                break;
            }
            char chunk[4096];
            // Takes no more than was asked for, so what follows stays in the socket: after the 7
            // bytes of "BEGIN\r\n" the Hello is still there for ReadMessage.
            const ssize_t got = recv(peer_, chunk, std::min(sizeof chunk, count - bytes.size()), 0);
            if (got <= 0) {
                break;
            }
            bytes.append(chunk, static_cast<std::size_t>(got));
        }
        return bytes;
    }
    // The next message the client sent.
    std::string ReadMessage() {
        // The first 16 bytes hold the lengths from which the size of the whole message follows;
        // the rest is read afterwards. If they are short or make no message, they are returned as
        // they are and the caller's parse fails.
        std::string bytes = Read(16);
        const std::ptrdiff_t size = DBusMessageSize(bytes, DBusConnection::kMaxIncoming);
        if (size <= 16) {
            return bytes;
        }
        return bytes + Read(static_cast<std::size_t>(size) - 16);
    }
    bool Quiet() {
        pollfd entry{peer_, POLLIN, 0};
        // Does not wait, so it tells only that nothing has arrived by now. A client that hung up
        // does not count as quiet, since poll reports that too.
        return poll(&entry, 1, 0) == 0;
    }

private:
    std::string dir_;
    std::string address_;
    int listener_ = -1;
    int peer_ = -1;
};

std::string Reply(std::uint32_t serial, DBusType type, const DBusWriter& body) {
    DBusHeader header;
    header.type = type;
    // The reply's own serial only has to differ from 0; reply_serial is what links it to the call.
    // Call 1 is answered by message 101.
    header.serial = 100 + serial;
    header.reply_serial = serial;
    header.error_name = type == DBusType::kError ? "org.freedesktop.DBus.Error.Failed" : "";
    std::string bytes;
    AppendDBusMessage(bytes, header, body);
    return bytes;
}

std::string UidLogin() {
    // The login opens with a NUL byte, which is added by count because a plain literal would end
    // at it.
    std::string login = std::string(1, '\0') + "AUTH EXTERNAL ";
    // The user id goes out as the hexadecimal codes of its decimal digits: 1000 becomes 31303030.
    for (const char digit : std::to_string(getuid())) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", digit);
        login += hex;
    }
    return login + "\r\n";
}

// Logs the client in and answers its Hello.
void LogIn(FakeBus& bus, DBusConnection& connection) {
    bus.Accept();
    ASSERT_EQ(bus.Read(UidLogin().size()), UidLogin());
    bus.Write("OK 0123456789abcdef0123456789abcdef\r\n");
    ASSERT_TRUE(connection.Process(true, 16, Never));
    ASSERT_EQ(bus.Read(7), "BEGIN\r\n");
    DBusMessage hello;
    const std::string bytes = bus.ReadMessage();
    ASSERT_TRUE(ParseDBusMessage(bytes, hello));
    ASSERT_EQ(hello.member, "Hello");
    ASSERT_EQ(hello.destination, "org.freedesktop.DBus");
    DBusWriter name;
    name.String(":1.42");
    bus.Write(Reply(hello.serial, DBusType::kReturn, name));
    ASSERT_TRUE(connection.Process(true, 16, Never));
    ASSERT_EQ(connection.UniqueName(), ":1.42");
}

TEST(DBusConnectionTest, LogsInAndSaysHelloBeforeAnythingElse) {
    FakeBus bus;
    // The first entry is one the bridge does not use, so Open has to pass over it and take the
    // socket behind it.
    std::unique_ptr<DBusConnection> connection = DBusConnection::Open("tcp:host=x;" + bus.Address());
    ASSERT_TRUE(connection);
    // A call queued before the login waits behind it and the Hello.
    DBusWriter none;
    std::string answer;
    connection->Call("org.example", "/a", "org.example.A", "Early", none, [&](const DBusMessage& reply) {
        std::string_view text;
        DBusReader body = reply.Body();
        // An error reply and a body without a string both end as "failed", so the check for "late"
        // below also proves the reply's type.
        answer = reply.type == DBusType::kReturn && body.String(text) ? std::string(text) : "failed";
    });
    bus.Accept();
    ASSERT_EQ(bus.Read(UidLogin().size()), UidLogin());
    // The early call is already queued here, so silence after the login shows that it is held
    // back.
    EXPECT_TRUE(bus.Quiet());
    bus.Write("OK 0123456789abcdef0123456789abcdef\r\n");
    ASSERT_TRUE(connection->Process(true, 16, Never));
    ASSERT_EQ(bus.Read(7), "BEGIN\r\n");
    DBusMessage hello, early;
    const std::string hello_bytes = bus.ReadMessage();
    const std::string early_bytes = bus.ReadMessage();
    ASSERT_TRUE(ParseDBusMessage(hello_bytes, hello));
    ASSERT_TRUE(ParseDBusMessage(early_bytes, early));
    EXPECT_EQ(hello.member, "Hello");
    EXPECT_EQ(early.member, "Early");
    // Replies go to their calls' handlers, whatever their order.
    DBusWriter text;
    text.String("late");
    DBusWriter name;
    name.String(":1.9");
    // Both replies come in one write, the later call's first, so a client that matched them by
    // arrival would swap the two texts.
    bus.Write(Reply(early.serial, DBusType::kReturn, text) + Reply(hello.serial, DBusType::kReturn, name));
    ASSERT_TRUE(connection->Process(true, 16, Never));
    EXPECT_EQ(connection->UniqueName(), ":1.9");
    EXPECT_EQ(answer, "late");
}

TEST(DBusConnectionTest, FailsWhatABusBreaks) {
    const auto huge = [] {
        DBusHeader header;
        header.type = DBusType::kSignal;
        header.serial = 5;
        std::string bytes;
        AppendDBusMessage(bytes, header, DBusWriter{});
        // Only the length field claims the excess; the body never follows. The connection must
        // refuse on the header alone and not wait for the bytes.
        const std::uint32_t length = DBusConnection::kMaxIncoming + 1;
        std::memcpy(bytes.data() + 4, &length, 4);
        return bytes;
    };
    const struct {
        const char* what;
        bool logged_in;
        std::string bytes;  // empty: the bus hangs up
    } cases[] = {
        {"a refused login", false, "REJECTED EXTERNAL\r\n"},
        {"a login answer without end", false, std::string(600, 'O')},
        {"a message past the limit", true, huge()},
        {"bytes that are no message", true, std::string(16, 'x')},
        {"a hang-up", true, ""},
        {"a hang-up at the login", false, ""},
    };
    for (const auto& c : cases) {
        FakeBus bus;
        std::unique_ptr<DBusConnection> connection = DBusConnection::Open(bus.Address());
        ASSERT_TRUE(connection);
        if (c.logged_in) {
            LogIn(bus, *connection);
        } else {
            bus.Accept();
            // Takes the login off the socket, so that the case begins where the client waits for
            // its answer.
            bus.Read(UidLogin().size());
        }
        if (c.bytes.empty()) {
            bus.Hang();
        } else {
            bus.Write(c.bytes);
        }
        EXPECT_FALSE(connection->Process(true, 16, Never)) << c.what;
        // A failure has to last beyond the call that met it and to leave a reason as text.
        EXPECT_TRUE(connection->Failed()) << c.what;
        EXPECT_FALSE(connection->Failure().empty()) << c.what;
    }
}

TEST(DBusConnectionTest, AFloodStaysOnTheSocket) {
    FakeBus bus;
    std::unique_ptr<DBusConnection> connection = DBusConnection::Open(bus.Address());
    ASSERT_TRUE(connection);
    LogIn(bus, *connection);
    std::vector<std::uint32_t> handled;
    connection->SetHandler([&](const DBusMessage& message) { handled.push_back(message.serial); });
    constexpr std::uint32_t kCalls = 600;
    std::string flood;
    for (std::uint32_t serial = 1; serial <= kCalls; ++serial) {
        DBusHeader header;
        header.serial = serial;
        header.path = "/org/a11y/atspi/accessible/1_3";
        header.interface = "org.a11y.atspi.Accessible";
        header.member = "GetRole";
        AppendDBusMessage(flood, header, DBusWriter{});
    }
    // Nothing reads while this runs, so the whole flood must fit the socket's buffer; otherwise
    // this one thread would wait for itself.
    bus.Write(flood);
    std::size_t most = 0;
    // At 8 messages a turn, 600 calls need at least 75 turns; the bound of 1000 ends the loop if
    // the connection stalls.
    for (int turn = 0; turn < 1000 && handled.size() < kCalls; ++turn) {
        const std::size_t before = handled.size();
        // The second argument caps the messages handled in one call, which the next line checks.
        ASSERT_TRUE(connection->Process(turn == 0, 8, Never));
        EXPECT_LE(handled.size() - before, 8u);
        most = std::max(most, connection->BufferedBytes());
    }
    ASSERT_EQ(handled.size(), kCalls);
    // Serials 1 to 600 in order show that no call was lost, repeated or overtaken across the
    // turns.
    for (std::uint32_t i = 0; i < kCalls; ++i) {
        ASSERT_EQ(handled[i], i + 1);
    }
    // Had the connection read everything at once, its buffer would have come near the size of the
    // flood.
    EXPECT_LT(most, flood.size() / 2);
    EXPECT_FALSE(connection->Pending());
}

TEST(DBusConnectionTest, WhatTheBusDoesNotTakeCostsTheConnection) {
    FakeBus bus;
    std::unique_ptr<DBusConnection> connection = DBusConnection::Open(bus.Address());
    ASSERT_TRUE(connection);
    LogIn(bus, *connection);
    DBusWriter body;
    body.String(std::string(4096, 'x'));
    // The bus reads nothing after the login, so first the socket fills and then the connection's
    // own queue. The bound of 2000 signals, some 8 MB, ends the loop should the limit never take
    // hold.
    for (int i = 0; i < 2000 && !connection->Failed(); ++i) {
        connection->Signal("/a", "org.example.A", "Flood", body);
        connection->Write();
    }
    EXPECT_TRUE(connection->Failed());
    // The allowance leaves room for the last signal, a little over 4096 bytes, which may carry the
    // queue past its limit before the connection gives up.
    EXPECT_LE(connection->QueuedBytes(), DBusConnection::kMaxOutgoing + 8192);
}

}  // namespace
}  // namespace forms::x11

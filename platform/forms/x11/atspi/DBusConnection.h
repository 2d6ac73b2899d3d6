#pragma once

// A connection to a D-Bus message bus over a Unix socket, served from the
// program's own loop and never blocking: it connects, authenticates as the
// process's user, says Hello and then passes every message it reads to one
// handler, or a reply to the handler of its call. Everything it sends waits
// in one buffer, bounded, until the socket takes it.
//
// A peer is a guest here. A message larger than the bridge ever needs, a
// malformed one, an authentication that does not end in "OK" or a buffer
// that the bus does not take fails the connection, and the owner drops it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/forms/x11/atspi/DBusMessage.h"

namespace forms::x11 {

// Whom a reply goes to: the call's sender and serial.
struct DBusReplyTo {
    std::string sender;
    std::uint32_t serial = 0;
    bool wanted = true;

    static DBusReplyTo Of(const DBusMessage& call) {
        return DBusReplyTo{std::string(call.sender), call.serial, call.WantsReply()};
    }
};

class DBusConnection {
public:
    // A reply, or an error in its place.
    using ReplyHandler = std::function<void(const DBusMessage& reply)>;
    // Calls and signals.
    using MessageHandler = std::function<void(const DBusMessage& message)>;

    // The largest message read, and the most that may wait to be sent.
    static constexpr std::size_t kMaxIncoming = 1u << 20;
    static constexpr std::size_t kMaxOutgoing = 1u << 20;

    // Connects to the first entry of `address` that takes the connection,
    // or gives null. Only "unix:path=" and "unix:abstract=" are used.
    static std::unique_ptr<DBusConnection> Open(std::string_view address);
    ~DBusConnection();
    DBusConnection(const DBusConnection&) = delete;
    DBusConnection& operator=(const DBusConnection&) = delete;

    void SetHandler(MessageHandler handler) { handler_ = std::move(handler); }

    int Fd() const { return fd_; }
    // What to poll for: POLLIN, and POLLOUT while something waits to go.
    short Events() const;
    // Whether Process has work without waiting: bytes read and not yet
    // handled, or a read that may have left more on the socket.
    bool Pending() const;
    bool Failed() const { return failed_; }
    // Why the connection failed, for a trace line.
    const std::string& Failure() const { return failure_; }
    // The unique name the bus gave, once Hello is answered.
    const std::string& UniqueName() const { return unique_name_; }

    // Reads once when `readable` (or bytes may be left), hands at most
    // `max_messages` complete messages on until `deadline` returns true,
    // then writes what is queued. False when the connection failed.
    bool Process(bool readable, int max_messages, const std::function<bool()>& deadline);
    // Writes what the socket takes now; false when the connection failed.
    bool Write();
    std::size_t QueuedBytes() const { return out_.size() - out_start_ + held_.size(); }
    // What was read and waits to be handled.
    std::size_t BufferedBytes() const { return in_end_ - in_start_; }

    // Queue messages; the serial of a call comes back.
    std::uint32_t Call(std::string_view destination, std::string_view path, std::string_view interface,
                       std::string_view member, const DBusWriter& body, ReplyHandler on_reply);
    // A call whose reply nobody reads.
    void Send(std::string_view destination, std::string_view path, std::string_view interface, std::string_view member,
              const DBusWriter& body);
    void Signal(std::string_view path, std::string_view interface, std::string_view member, const DBusWriter& body);
    void Reply(const DBusReplyTo& to, const DBusWriter& body);
    void ReplyError(const DBusReplyTo& to, std::string_view name, std::string_view text);

private:
    explicit DBusConnection(int fd);

    std::uint32_t NextSerial();
    void Queue(const DBusHeader& header, const DBusWriter& body);
    std::uint32_t QueueCall(std::string_view destination, std::string_view path, std::string_view interface,
                            std::string_view member, const DBusWriter& body, std::uint8_t flags);
    // Whether a whole message (or the login's answer) is read and waits.
    bool Buffered() const;
    bool ReadOnce();
    bool Authenticate();
    void Dispatch(const DBusMessage& message);
    bool Fail(std::string why);

    int fd_ = -1;
    bool authenticated_ = false;
    bool failed_ = false;
    bool more_to_read_ = false;
    std::string failure_;
    std::uint32_t next_serial_ = 1;
    std::string unique_name_;
    // Read and not yet handled: in_[in_start_, in_end_). A buffer of its
    // own, as a string would clear every byte it grows by before each read.
    std::string_view Unread() const { return {in_.get() + in_start_, in_end_ - in_start_}; }
    std::unique_ptr<char[]> in_;
    std::size_t in_capacity_ = 0;
    std::size_t in_start_ = 0;
    std::size_t in_end_ = 0;
    // To be written: out_[out_start_, out_.size()); messages wait in held_
    // until the bus has taken the authentication.
    std::string out_;
    std::size_t out_start_ = 0;
    std::string held_;
    std::map<std::uint32_t, ReplyHandler> replies_;
    MessageHandler handler_;
};

}  // namespace forms::x11

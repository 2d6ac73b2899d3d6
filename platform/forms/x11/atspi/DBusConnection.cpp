/*
 * Runs one non-blocking connection to the bus. Open connects and sends the login, and the owner
 * then calls Process when the socket is ready or Pending says so; it reads, finishes the login,
 * dispatches whole messages and writes. Outgoing messages pass through Queue, which holds them
 * back until the login is accepted, and replies find their handlers in replies_ by serial. Fail
 * ends the connection for good: after it nothing more is read, queued or sent.
 */
#include "platform/forms/x11/atspi/DBusConnection.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/forms/x11/atspi/BusAddress.h"

namespace forms::x11 {

namespace {

constexpr const char* kDBusName = "org.freedesktop.DBus";
constexpr const char* kDBusPath = "/org/freedesktop/DBus";
// The bus's answer to the authentication is one short line.
constexpr std::size_t kMaxAuthenticationLine = 512;
// Reads take what is there, this much at least; most calls are a few
// hundred bytes.
constexpr std::size_t kReadChunk = 16384;
// Sent bytes are dropped from the front of the buffer once this many are.
constexpr std::size_t kCompactAfter = 65536;

// Returns a socket that the caller must close, or -1 when the entry is unusable or cannot be
// connected to.
int ConnectTo(std::string_view entry) {
    std::string name;
    bool abstract = false;
    if (!UnixSocketOf(entry, name, abstract)) {
        return -1;
    }
    sockaddr_un socket_address{};
    socket_address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    // Leaves room for the zero byte that ends a path. With the 108 bytes Linux has, a path may
    // take 107 and an abstract name 106, as its leading zero takes one more.
    if (name.size() + offset >= sizeof socket_address.sun_path) {
        return -1;
    }
    std::memcpy(socket_address.sun_path + offset, name.data(), name.size());
    // An abstract name is marked by a zero first byte, which the zeroed struct already has, and
    // each byte within the length is part of the name, so the length must be exact. "bus" counts 1
    // + 3 bytes as an abstract name and 3 + 1 as a path.
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + name.size() + (abstract ? 0 : 1));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    if (connect(fd, reinterpret_cast<const sockaddr*>(&socket_address), length) < 0 && errno != EINPROGRESS) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

// Tries the entries in order and takes the first that connects. Null means that none did.
std::unique_ptr<DBusConnection> DBusConnection::Open(std::string_view address) {
    while (!address.empty()) {
        const std::size_t semicolon = address.find(';');
        const std::string_view entry = address.substr(0, semicolon);
        address = semicolon == std::string_view::npos ? std::string_view() : address.substr(semicolon + 1);
        const int fd = ConnectTo(entry);
        if (fd >= 0) {
            std::unique_ptr<DBusConnection> connection(new DBusConnection(fd));
            // Sends the login at once. The result is not looked at, because a failure is kept in
            // the connection and the next Process returns false.
            connection->Write();
            return connection;
        }
    }
    return nullptr;
}

DBusConnection::DBusConnection(int fd) : fd_(fd) {
    // EXTERNAL: the bus knows the user from the socket; the client names
    // the uid, in hexadecimal digits of its decimal text.
    char uid[16];
    // User 1000 gives the text "1000", which is sent as "31303030".
    std::snprintf(uid, sizeof uid, "%u", static_cast<unsigned>(getuid()));
    // The protocol wants one zero byte before the first command. It is built by count, since a
    // literal would end at the zero.
    out_ = std::string(1, '\0') + "AUTH EXTERNAL ";
    for (const char* digit = uid; *digit; ++digit) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(*digit));
        out_ += hex;
    }
    out_ += "\r\n";
    // Not yet authenticated, the Hello goes to held_ as its first message. The bus requires it to
    // be the first after the login, so nothing may be queued ahead of it.
    Call(kDBusName, kDBusPath, kDBusName, "Hello", DBusWriter{}, [this](const DBusMessage& reply) {
        std::string_view name;
        DBusReader body = reply.Body();
        if (reply.type != DBusType::kReturn || !body.String(name)) {
            Fail("the bus did not take the Hello");
            return;
        }
        unique_name_ = name;
    });
}

// Handlers of calls still unanswered are destroyed without being called.
DBusConnection::~DBusConnection() { close(fd_); }

// Keeps the first reason only, since later failures tend to follow from it. The result is always
// false so that callers can return it directly.
bool DBusConnection::Fail(std::string why) {
    if (!failed_) {
        failed_ = true;
        failure_ = std::move(why);
    }
    return false;
}

// POLLOUT is asked for only while bytes wait: a socket is writable most of the time, and poll
// would otherwise return at once again and again.
short DBusConnection::Events() const { return static_cast<short>(POLLIN | (out_start_ < out_.size() ? POLLOUT : 0)); }

// Tells the owner to call Process again without waiting in poll, which knows nothing of messages
// already in the buffer.
bool DBusConnection::Pending() const { return !failed_ && (more_to_read_ || Buffered()); }

bool DBusConnection::Buffered() const {
    const std::string_view left = Unread();
    if (!authenticated_) {
        return left.find("\r\n") != std::string_view::npos;
    }
    const std::ptrdiff_t size = DBusMessageSize(left, kMaxIncoming);
    // A malformed message has a negative size and counts as buffered, so that Process reaches it
    // and fails. With 150 bytes unread of a message of 200, the answer is false and more is read.
    return size < 0 || (size > 0 && static_cast<std::size_t>(size) <= left.size());
}

// --- Reading --------------------------------------------------------------------

bool DBusConnection::ReadOnce() {
    // Handled bytes go; what is left moves to the front, so that the
    // buffer grows only for a message larger than it.
    const std::size_t left = in_end_ - in_start_;
    if (in_start_ > 0) {
        std::memmove(in_.get(), in_.get() + in_start_, left);
        in_start_ = 0;
        in_end_ = left;
    }
    std::size_t need = left + kReadChunk;
    if (authenticated_) {
        const std::ptrdiff_t size = DBusMessageSize(Unread(), kMaxIncoming);
        if (size < 0) {
            return Fail("a peer sent a malformed or too large message");
        }
        // Makes room for the whole message at once: with 20 bytes unread of a message of 100000,
        // need rises from 16404 to 100000.
        need = std::max(need, static_cast<std::size_t>(size));
    }
    if (need > in_capacity_) {
        std::unique_ptr<char[]> grown(new char[need]);
        if (left > 0) {
            std::memcpy(grown.get(), in_.get(), left);
        }
        in_ = std::move(grown);
        in_capacity_ = need;
    }
    // Never zero, because need is at least kReadChunk more than what is left. A count of 0 below
    // therefore means that the other end closed.
    const std::size_t room = in_capacity_ - in_end_;
    const ssize_t count = recv(fd_, in_.get() + in_end_, room, MSG_DONTWAIT);
    if (count > 0) {
        in_end_ += static_cast<std::size_t>(count);
        // A read that filled the buffer may have left bytes on the socket, so another is due
        // without waiting for poll.
        more_to_read_ = static_cast<std::size_t>(count) == room;
        return true;
    }
    more_to_read_ = false;
    if (count == 0) {
        return Fail("the bus closed the connection");
    }
    // Nothing to read just now is no failure.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        return true;
    }
    return Fail(std::string("reading from the bus failed: ") + std::strerror(errno));
}

bool DBusConnection::Authenticate() {
    const std::string_view left = Unread();
    const std::size_t end = left.find("\r\n");
    if (end == std::string_view::npos) {
        // The answer may come in pieces, so an unfinished line is waited for, but only up to the
        // limit.
        return left.size() <= kMaxAuthenticationLine ? true : Fail("the bus sent no answer to the login");
    }
    if (left.substr(0, 3) != "OK ") {
        return Fail("the bus refused the login");
    }
    // Only the line is consumed; what follows it is read as messages.
    in_start_ += end + 2;
    authenticated_ = true;
    out_ += "BEGIN\r\n";
    // BEGIN must go before the first message, and the held messages follow in the order they were
    // queued. From here on Queue writes to out_ directly.
    out_ += held_;
    held_.clear();
    held_.shrink_to_fit();
    return true;
}

// Handles at most max_messages and stops once deadline() returns true; what is left stays buffered
// for the next call. False means that the connection has failed.
bool DBusConnection::Process(bool readable, int max_messages, const std::function<bool()>& deadline) {
    if (failed_) {
        return false;
    }
    // Nothing more is read while a whole message waits: a flood stays on
    // the socket, not in the buffer.
    if (Buffered()) {
        // Remembers that the socket had data, so that Pending stays true and a later call reads
        // it.
        more_to_read_ = more_to_read_ || readable;
    } else if ((readable || more_to_read_) && !ReadOnce()) {
        return false;
    }
    if (!authenticated_ && !Authenticate()) {
        return false;
    }
    // failed_ is tested each time round because a handler can cause a failure, for instance by
    // queueing too much.
    for (int handled = 0; authenticated_ && !failed_ && handled < max_messages && !deadline(); ++handled) {
        const std::string_view left = Unread();
        const std::ptrdiff_t size = DBusMessageSize(left, kMaxIncoming);
        if (size < 0) {
            return Fail("a peer sent a malformed or too large message");
        }
        if (size == 0 || static_cast<std::size_t>(size) > left.size()) {
            break;
        }
        DBusMessage message;
        if (!ParseDBusMessage(left.substr(0, static_cast<std::size_t>(size)), message)) {
            return Fail("a peer sent a malformed message");
        }
        // The message's views point into the buffer, which nothing reads
        // into while it is handled.
        Dispatch(message);
        // A later ReadOnce may move or overwrite these bytes, so a handler that needs a string
        // beyond its call must copy it.
        in_start_ += static_cast<std::size_t>(size);
    }
    // Sends what the handlers have just queued, without waiting for the next turn.
    return Write();
}

void DBusConnection::Dispatch(const DBusMessage& message) {
    switch (message.type) {
        case DBusType::kReturn:
        case DBusType::kError: {
            const auto found = replies_.find(message.reply_serial);
            if (found == replies_.end()) {
                // A reply to a call made with Send, or a second reply to the same call, finds no
                // handler and is dropped.
                return;
            }
            // Taken out of the map before it runs, so that the handler may make calls of its own,
            // which change replies_, and runs only once.
            const ReplyHandler handler = std::move(found->second);
            replies_.erase(found);
            handler(message);
            return;
        }
        case DBusType::kCall:
        case DBusType::kSignal:
            if (handler_) {
                handler_(message);
            }
            return;
        default:
            return;
    }
}

// --- Writing --------------------------------------------------------------------

bool DBusConnection::Write() {
    if (failed_) {
        return false;
    }
    if (out_start_ == out_.size()) {
        return true;
    }
    // MSG_NOSIGNAL turns writing to a closed socket into an error; otherwise SIGPIPE could end the
    // program.
    const ssize_t count = send(fd_, out_.data() + out_start_, out_.size() - out_start_, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (count < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            return true;
        }
        return Fail(std::string("writing to the bus failed: ") + std::strerror(errno));
    }
    // A send may take only part. If 70000 of 200000 bytes go, the front is erased and 130000 stay;
    // if 50000 go, only out_start_ moves, which saves moving the rest after each small send.
    out_start_ += static_cast<std::size_t>(count);
    if (out_start_ == out_.size()) {
        out_.clear();
        out_start_ = 0;
    } else if (out_start_ > kCompactAfter) {
        out_.erase(0, out_start_);
        out_start_ = 0;
    }
    return true;
}

void DBusConnection::Queue(const DBusHeader& header, const DBusWriter& body) {
    if (failed_) {
        return;
    }
    AppendDBusMessage(authenticated_ ? out_ : held_, header, body);
    // Tested after the message is added, so the one that crosses the limit ends the connection.
    // This keeps a bus that does not read from growing the buffer without end.
    if (QueuedBytes() > kMaxOutgoing) {
        Fail("the bus took none of " + std::to_string(QueuedBytes()) + " queued bytes");
    }
}

std::uint32_t DBusConnection::NextSerial() {
    // Serial 0 is no serial.
    if (next_serial_ == 0) {
        // Tested before each use, so a counter that stands at 0 hands out 1.
        ++next_serial_;
    }
    return next_serial_++;
}

std::uint32_t DBusConnection::QueueCall(std::string_view destination, std::string_view path, std::string_view interface,
                                        std::string_view member, const DBusWriter& body, std::uint8_t flags) {
    DBusHeader header;
    header.flags = flags;
    header.serial = NextSerial();
    header.destination = destination;
    header.path = path;
    header.interface = interface;
    header.member = member;
    Queue(header, body);
    // The serial is returned even on a failed connection, where Queue has dropped the message.
    return header.serial;
}

std::uint32_t DBusConnection::Call(std::string_view destination, std::string_view path, std::string_view interface,
                                   std::string_view member, const DBusWriter& body, ReplyHandler on_reply) {
    const std::uint32_t serial = QueueCall(destination, path, interface, member, body, 0);
    // Storing the handler after queueing is early enough, since replies are dispatched only from
    // Process. On a failed connection the handler is stored but never called.
    replies_[serial] = std::move(on_reply);
    return serial;
}

void DBusConnection::Send(std::string_view destination, std::string_view path, std::string_view interface,
                          std::string_view member, const DBusWriter& body) {
    // The flag asks the receiver for no reply, so no handler is stored.
    QueueCall(destination, path, interface, member, body, kDBusNoReplyExpected);
}

void DBusConnection::Signal(std::string_view path, std::string_view interface, std::string_view member,
                            const DBusWriter& body) {
    DBusHeader header;
    header.type = DBusType::kSignal;
    // A signal has no destination here, so the bus passes it to whoever has asked for such
    // signals.
    header.serial = NextSerial();
    header.path = path;
    header.interface = interface;
    header.member = member;
    Queue(header, body);
}

void DBusConnection::Reply(const DBusReplyTo& to, const DBusWriter& body) {
    // A caller that asked for no reply gets none, and no serial is used up.
    if (!to.wanted) {
        return;
    }
    DBusHeader header;
    header.type = DBusType::kReturn;
    header.flags = kDBusNoReplyExpected;
    header.serial = NextSerial();
    // Ties the answer to the caller's message: a reply to call 7 carries 7 here beside a new
    // serial of its own.
    header.reply_serial = to.serial;
    header.destination = to.sender;
    Queue(header, body);
}

void DBusConnection::ReplyError(const DBusReplyTo& to, std::string_view name, std::string_view text) {
    if (!to.wanted) {
        return;
    }
    DBusWriter body;
    // The error's name is for programs and goes in the header; the text is for people and is the
    // whole body.
    body.String(text);
    DBusHeader header;
    header.type = DBusType::kError;
    header.flags = kDBusNoReplyExpected;
    header.serial = NextSerial();
    header.reply_serial = to.serial;
    header.error_name = name;
    header.destination = to.sender;
    Queue(header, body);
}

}  // namespace forms::x11

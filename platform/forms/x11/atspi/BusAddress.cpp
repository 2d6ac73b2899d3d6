/*
 * Picks the Unix socket entries out of a D-Bus address and decodes the socket name of one entry.
 * Both public functions judge an entry with IsSocketEntry, but only UnixSocketOf looks at the
 * escapes, so an entry that UnixBusAddress keeps may still be refused there.
 */
#include "platform/forms/x11/atspi/BusAddress.h"

namespace forms::x11 {

namespace {

constexpr std::string_view kUnixTransport = "unix:";

// One entry's keys after "unix:": one socket, named by path or abstract
// name and not empty, and nothing else but the server's guid.
bool IsSocketEntry(std::string_view keys) {
    // "path=/tmp/a,guid=1f" counts one socket and passes. "path=/a,abstract=b" counts two and
    // "guid=1f" none, so both are refused.
    int sockets = 0;
    while (!keys.empty()) {
        const std::size_t comma = keys.find(',');
        const std::string_view pair = keys.substr(0, comma);
        // A comma at the very end leaves nothing and ends the loop, while two commas in a row give
        // an empty pair, which is refused for want of a '='.
        keys = comma == std::string_view::npos ? std::string_view() : keys.substr(comma + 1);
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos || equals + 1 == pair.size()) {
            return false;
        }
        const std::string_view key = pair.substr(0, equals);
        if (key == "path" || key == "abstract") {
            ++sockets;
        } else if (key != "guid") {
            return false;
        }
    }
    return sockets == 1;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

// The results count only when this returns true: a bad escape is found after `abstract` and part
// of `name` are written.
bool UnixSocketOf(std::string_view entry, std::string& name, bool& abstract) {
    if (entry.substr(0, kUnixTransport.size()) != kUnixTransport ||
        !IsSocketEntry(entry.substr(kUnixTransport.size()))) {
        return false;
    }
    std::string_view keys = entry.substr(kUnixTransport.size());
    while (!keys.empty()) {
        const std::size_t comma = keys.find(',');
        const std::string_view pair = keys.substr(0, comma);
        keys = comma == std::string_view::npos ? std::string_view() : keys.substr(comma + 1);
        const std::size_t equals = pair.find('=');
        // IsSocketEntry has made sure that each pair has a '=' and that just one names a socket,
        // so `equals` is valid and the name is set once.
        const std::string_view key = pair.substr(0, equals);
        if (key != "path" && key != "abstract") {
            continue;
        }
        abstract = key == "abstract";
        name.clear();
        const std::string_view value = pair.substr(equals + 1);
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (value[i] != '%') {
                name += value[i];
                continue;
            }
            // Both digits must lie inside the value: "%2f" gives 2 * 16 + 15 = 47, a '/', while
            // "%2" at the end is refused. The low digit is read only after the high one proved
            // good.
            const int high = i + 2 < value.size() ? HexDigit(value[i + 1]) : -1;
            const int low = high < 0 ? -1 : HexDigit(value[i + 2]);
            if (low < 0) {
                return false;
            }
            name += static_cast<char>(high * 16 + low);
            i += 2;
        }
    }
    // A zero byte, from "%00", would end a socket path early and make it name another file.
    return !name.empty() && name.find('\0') == std::string::npos;
}

std::string UnixBusAddress(std::string_view address) {
    std::string kept;
    while (!address.empty()) {
        const std::size_t semicolon = address.find(';');
        const std::string_view entry = address.substr(0, semicolon);
        address = semicolon == std::string_view::npos ? std::string_view() : address.substr(semicolon + 1);
        // The colon belongs to the prefix, so "unixexec:" does not match.
        if (entry.substr(0, kUnixTransport.size()) != kUnixTransport) {
            continue;
        }
        if (!IsSocketEntry(entry.substr(kUnixTransport.size()))) {
            continue;
        }
        if (!kept.empty()) {
            kept += ';';
        }
        kept += entry;
    }
    return kept;
}

}  // namespace forms::x11

#include "platform/forms/x11/atspi/BusAddress.h"

namespace forms::x11 {

namespace {

constexpr std::string_view kUnixTransport = "unix:";

// One entry's keys after "unix:": one socket, named by path or abstract
// name and not empty, and nothing else but the server's guid.
bool IsSocketEntry(std::string_view keys) {
    int sockets = 0;
    while (!keys.empty()) {
        const std::size_t comma = keys.find(',');
        const std::string_view pair = keys.substr(0, comma);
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

}  // namespace

std::string UnixBusAddress(std::string_view address) {
    std::string kept;
    while (!address.empty()) {
        const std::size_t semicolon = address.find(';');
        const std::string_view entry = address.substr(0, semicolon);
        address = semicolon == std::string_view::npos ? std::string_view() : address.substr(semicolon + 1);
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

#pragma once

#include <string>
#include <string_view>

namespace forms::x11 {

// The part of a D-Bus address that names a Unix socket: its entries of the
// forms `unix:path=...` and `unix:abstract=...` (with at most a `guid`
// beside), in their order and joined by ';'. Every other entry is dropped:
// an address may come from any X client through the root window, and
// transports such as `unixexec:` would run a program, or `tcp:` reach out
// of the machine. Empty when nothing is left.
std::string UnixBusAddress(std::string_view address);

// The socket one entry of such an address names, with its value unescaped
// (D-Bus writes bytes outside [-0-9A-Za-z_/.\\*] as %XX). For an abstract
// name, `abstract` is set. False for an entry that names no socket or is
// escaped wrongly.
bool UnixSocketOf(std::string_view entry, std::string& name, bool& abstract);

}  // namespace forms::x11

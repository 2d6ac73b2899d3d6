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

}  // namespace forms::x11

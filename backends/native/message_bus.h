// The message buses of the desktop, as far as the program needs them: whether one answers. A
// library that talks to a bus whose daemon is stopped (or otherwise deaf) waits for its answer
// for ever; the program asks first, with a deadline, and keeps such a bus from the libraries.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace native {

// The socket of a bus address (`unix:path=/run/user/1000/bus`, `unix:abstract=name`, with %xx
// escapes, several addresses separated by ';'): the first Unix socket named, an abstract one with
// a leading NUL byte. Nothing when the address names no Unix socket the program can try.
std::optional<std::string> unixSocketOf(std::string_view address);

enum class BusAnswer {
  answers,  // the daemon took the connection and answered its greeting
  silent,   // it took the connection (or kept it waiting) and said nothing by the deadline
  absent,   // no one listens there: a library gives up at once too
};

// Connects to the bus's Unix socket and greets it as every client does first (the authentication
// request of the bus protocol); waits for the first byte of its answer until the deadline.
BusAnswer askBus(const std::string& socket, std::chrono::milliseconds deadline);

}  // namespace native

// The addresses pupils can reach the server at, and free ports.
#pragma once

#include <string>
#include <vector>

namespace class_server {

// The IPv4 addresses of the machine's network interfaces that are up, other than the loopback
// ones; for a `listenAddress` other than 0.0.0.0, that address alone. The loopback address when
// there is no other.
std::vector<std::string> reachableAddresses(const std::string& listenAddress);

// Whether the address is one of this machine's (or 0.0.0.0): a socket can listen on it.
bool canListenOn(const std::string& listenAddress);

// Whether a listening socket can be bound to the port on the address now.
bool portIsFree(const std::string& listenAddress, int port);

// The first free port after `port` (up to 100 on), else one the kernel picks; 0 if none.
int freePortAfter(const std::string& listenAddress, int port);

}  // namespace class_server

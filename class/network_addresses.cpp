// Interface addresses through getifaddrs, free ports by a trial bind.
#include "class/network_addresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace class_server {

std::vector<std::string> reachableAddresses(const std::string& listenAddress) {
  if (listenAddress != "0.0.0.0") return {listenAddress};
  std::vector<std::string> addresses;
  ifaddrs* interfaces = nullptr;
  if (getifaddrs(&interfaces) == 0) {
    for (const ifaddrs* entry = interfaces; entry; entry = entry->ifa_next) {
      // An interface without an address has a null ifa_addr, so that is tested before the family
      // is read.
      if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
      if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK)) continue;
      char text[INET_ADDRSTRLEN];
      const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
      if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) addresses.push_back(text);
    }
    freeifaddrs(interfaces);
  }
  // main takes addresses.front() for the teacher's address and the QR code, so the list must not
  // be empty.
  if (addresses.empty()) addresses.push_back("127.0.0.1");
  return addresses;
}

namespace {

// Binds a trial socket; the port it got (the one asked for, or the kernel's pick for 0), or 0.
int trialBind(const std::string& listenAddress, int port) {
  const int socketFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socketFd < 0) return 0;
  const int yes = 1;
  // On Linux this lets the bind succeed while closed connections on the port are still in
  // TIME_WAIT; a socket listening there still makes it fail.
  setsockopt(socketFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  int bound = 0;
  // The listen belongs to the trial: on Linux two sockets with SO_REUSEADDR can share a port while
  // neither listens, so a bind alone could pass. A text that is not an IPv4 address stops at
  // inet_pton.
  if (inet_pton(AF_INET, listenAddress.c_str(), &address.sin_addr) == 1 &&
      bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      listen(socketFd, 1) == 0) {
    socklen_t length = sizeof address;
    getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length);
    bound = ntohs(address.sin_port);
  }
  // Closed on success too, since the port is wanted for the server's own socket.
  close(socketFd);
  return bound;
}

}  // namespace

bool canListenOn(const std::string& listenAddress) {
  // With port 0 the kernel picks a free one, so only the address decides the outcome.
  return trialBind(listenAddress, 0) != 0;
}

bool portIsFree(const std::string& listenAddress, int port) {
  return trialBind(listenAddress, port) == port;
}

int freePortAfter(const std::string& listenAddress, int port) {
  // After 8080 this tries 8081 to 8180; after 65530 only 65531 to 65535.
  for (int next = port + 1; next <= port + 100 && next <= 65535; ++next) {
    if (portIsFree(listenAddress, next)) return next;
  }
  return trialBind(listenAddress, 0);
}

}  // namespace class_server

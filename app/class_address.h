// The address of a class server, as a school writes it on the command line or in the settings
// files: http://HOST[:PORT][/], nothing more (no other scheme, path, query or user).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace app {

struct ClassAddress {
  std::string host;  // a host name or an IPv4 address, as written
  int port = 80;     // 1..65535
  bool operator==(const ClassAddress&) const = default;
};

// The address that `text` writes, or nothing when it is not http://HOST[:PORT][/]: HOST of
// letters, digits, hyphens and dots (at most 253), PORT a whole number from 1 to 65535.
std::optional<ClassAddress> parseClassAddress(std::string_view text);

}  // namespace app

// The class server's address: http://HOST[:PORT][/] taken apart and checked.
#include "app/class_address.h"

#include <charconv>

namespace app {

// Accepts an address by cutting the text down from both ends, then checking host and port one
// character at a time. With no colon the host is all that remains and the port stays 80; any
// failed check returns nothing.
std::optional<ClassAddress> parseClassAddress(std::string_view text) {
  constexpr std::string_view kScheme = "http://";
  if (text.substr(0, kScheme.size()) != kScheme) return std::nullopt;
  text.remove_prefix(kScheme.size());
  if (!text.empty() && text.back() == '/') text.remove_suffix(1);
  const std::size_t colon = text.find(':');
  ClassAddress address;
  const std::string_view host = text.substr(0, colon);
  if (host.empty() || host.size() > 253 || host.front() == '-' || host.front() == '.') {
    return std::nullopt;
  }
  for (const char c : host) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!allowed) return std::nullopt;
  }
  address.host = host;
  if (colon != std::string_view::npos) {
    const std::string_view port = text.substr(colon + 1);
    if (port.empty() || port.size() > 5) return std::nullopt;
    for (const char c : port) {
      if (c < '0' || c > '9') return std::nullopt;
    }
    // At most five digits reach this point, so the value fits an int; "00080" gives 80.
    std::from_chars(port.data(), port.data() + port.size(), address.port);
    if (address.port < 1 || address.port > 65535) return std::nullopt;
  }
  return address;
}

}  // namespace app

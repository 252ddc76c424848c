// SPDX-License-Identifier: GPL-2.0-or-later
// Where the live preview listens, as the user writes it ("[ADDRESS:]PORT"), and which Host
// headers a request to it may carry. Checking Host is what keeps a page from another site out:
// a name that the attacker's DNS points at 127.0.0.1 still arrives with the attacker's name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellumix {

struct ServeAddress {
  std::string host = "127.0.0.1";  // a numeric IPv4 or IPv6 address, without brackets
  uint16_t port = 0;               // 0: any free port
};

// "8000", "0", "127.0.0.1:8000", "0.0.0.0:8000", "[::1]:8000" or "localhost:8000" ("localhost"
// meaning 127.0.0.1); nullopt for anything else: no port, a port above 65535, a host that is no
// numeric address, an IPv6 address without brackets, stray characters.
std::optional<ServeAddress> ParseServeAddress(std::string_view text);

// True for 127.0.0.0/8 and ::1, written numerically.
bool IsLoopbackAddress(const std::string& host);

// "host:port", with brackets around an IPv6 host: how URLs and messages name `address`.
std::string AddressText(const ServeAddress& address);

// True when a request's Host header `host_header` names the server listening at `bound` (its
// real port): that address with the port, and for a server reachable on loopback (a loopback or
// wildcard address) also "127.0.0.1", "localhost" and "[::1]" with the port, and for a wildcard
// address any address written out ("192.168.1.5:PORT", "[fe80::1]:PORT"), which no DNS rebinding
// can give. Names compare without regard to case; a missing port, another port or any other name
// is refused.
bool IsServedHost(std::string_view host_header, const ServeAddress& bound);

}  // namespace vellumix

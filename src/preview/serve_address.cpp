// SPDX-License-Identifier: GPL-2.0-or-later
#include "preview/serve_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

namespace vellumix {

namespace {

bool IsIpv4(const std::string& host) {
  in_addr address{};
  return inet_pton(AF_INET, host.c_str(), &address) == 1;
}

bool IsIpv6(const std::string& host) {
  in6_addr address{};
  return inet_pton(AF_INET6, host.c_str(), &address) == 1;
}

// Only plain decimal digits: from_chars alone would also take "+8000" or "8000 " apart.
std::optional<uint16_t> ParsePort(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  unsigned value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  if (value > 65535) return std::nullopt;
  return static_cast<uint16_t>(value);
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

}  // namespace

std::optional<ServeAddress> ParseServeAddress(std::string_view text) {
  ServeAddress address;
  std::string_view port_text = text;
  if (!text.empty() && text.front() == '[') {
    const size_t close = text.find(']');
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      return std::nullopt;
    }
    // Written the one way inet_ntop writes it, which is how the Host check compares it.
    in6_addr v6{};
    char canonical[INET6_ADDRSTRLEN];
    if (inet_pton(AF_INET6, std::string(text.substr(1, close - 1)).c_str(), &v6) != 1 ||
        inet_ntop(AF_INET6, &v6, canonical, sizeof canonical) == nullptr) {
      return std::nullopt;
    }
    address.host = canonical;
    port_text = text.substr(close + 2);
  } else if (const size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    address.host = std::string(text.substr(0, colon));
    if (Lower(address.host) == "localhost") address.host = "127.0.0.1";
    if (!IsIpv4(address.host)) return std::nullopt;
    port_text = text.substr(colon + 1);
  }
  const std::optional<uint16_t> port = ParsePort(port_text);
  if (!port) return std::nullopt;
  address.port = *port;
  return address;
}

bool IsLoopbackAddress(const std::string& host) {
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

std::string AddressText(const ServeAddress& address) {
  const std::string host = IsIpv6(address.host) ? "[" + address.host + "]" : address.host;
  return host + ":" + std::to_string(address.port);
}

bool IsServedHost(std::string_view host_header, const ServeAddress& bound) {
  const std::string port = ":" + std::to_string(bound.port);
  std::vector<std::string> names = {Lower(AddressText(bound))};
  const bool wildcard = bound.host == "0.0.0.0" || bound.host == "::";
  if (IsLoopbackAddress(bound.host) || wildcard) {
    for (const char* name : {"127.0.0.1", "localhost", "[::1]"}) names.push_back(name + port);
  }
  const std::string given = Lower(host_header);
  if (std::find(names.begin(), names.end(), given) != names.end()) return true;
  // On every interface, the machine's own addresses are not known here; but a page can turn a
  // name it owns into this machine's address (DNS rebinding) only through a name, so an address
  // written out, with the port served, is as safe as the loopback ones.
  if (!wildcard || !given.ends_with(port)) return false;
  std::string literal = given.substr(0, given.size() - port.size());
  if (literal.size() > 2 && literal.front() == '[' && literal.back() == ']') {
    literal = literal.substr(1, literal.size() - 2);
    in6_addr v6;
    return inet_pton(AF_INET6, literal.c_str(), &v6) == 1;
  }
  in_addr v4;
  return inet_pton(AF_INET, literal.c_str(), &v4) == 1;
}

}  // namespace vellumix

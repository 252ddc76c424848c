// SPDX-License-Identifier: GPL-2.0-or-later
// A connection to the preview's server, spoken to in raw bytes: the point is to send what no
// well-behaved client library would, and to read exactly what came back. Every wait is bounded
// by the socket's timeouts (ten seconds), which only a failing test ever reaches.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellumix::testing {

class RawClient {
 public:
  explicit RawClient(uint16_t port);
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool Connected() const { return connected_; }

  // Sends what it can: a server refusing a huge request may close before taking all of it.
  void Send(std::string_view bytes);
  // Reads until `needle` has arrived; false at the end of the stream or the time limit.
  bool ReadUntil(std::string_view needle);
  // Everything up to the server's close; false when the time limit came first.
  bool ReadToEnd();

  const std::string& Received() const { return received_; }

 private:
  bool ReadSome();

  int fd_;
  bool connected_ = false;
  std::string received_;
};

struct Reply {
  int status = 0;
  std::string head;  // status line and headers
  std::string body;

  // The value of header `name`, compared without case; nullopt when absent.
  std::optional<std::string> Header(std::string_view name) const;
};

// Sends `request` on a connection of its own and reads the reply until the server closes.
Reply Exchange(uint16_t port, std::string_view request);

// A request for `target` that names the server's loopback address and port as its Host and
// asks for the connection to close after the reply.
std::string Request(std::string_view method, std::string_view target, uint16_t port);

// GET `target` (a path, or a whole "http://127.0.0.1:PORT/path" address) from the server on
// `port`.
Reply HttpGet(uint16_t port, std::string_view target);

}  // namespace vellumix::testing

// SPDX-License-Identifier: GPL-2.0-or-later
#include "testing/http_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace vellumix::testing {

// The ten-second send and receive timeouts make a stalled send or recv return an error instead of
// blocking, which is what ends ReadUntil and ReadToEnd on a silent server. A failed connect only
// clears connected_; the socket is still closed by the destructor.
RawClient::RawClient(uint16_t port) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  const timeval limit{10, 0};
  setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

RawClient::~RawClient() { close(fd_); }

void RawClient::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes writing to a connection the server has closed fail with an error, instead
    // of raising SIGPIPE and ending the test process.
    const ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    // On an error, a timeout or a zero result, the rest of the bytes is dropped without a report;
    // the test learns what happened from what it reads back.
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
}

bool RawClient::ReadUntil(std::string_view needle) {
  // The whole buffer is searched each time, so a needle split across two reads, or one that
  // arrived earlier, is still found.
  while (received_.find(needle) == std::string::npos) {
    if (!ReadSome()) return false;
  }
  return true;
}

bool RawClient::ReadToEnd() {
  for (;;) {
    char buffer[4096];
    const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
    if (got == 0) return true;
    // A reset counts as an end, because a server that closes with request bytes still unread can
    // answer with a reset. A timeout or any other error gives false.
    if (got < 0) return errno == ECONNRESET;
    received_.append(buffer, static_cast<size_t>(got));
  }
}

bool RawClient::ReadSome() {
  char buffer[4096];
  const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
  if (got <= 0) return false;
  received_.append(buffer, static_cast<size_t>(got));
  return true;
}

std::optional<std::string> Reply::Header(std::string_view name) const {
  // tolower maps each byte to one byte, so an offset found in the lowered copy also indexes
  // `head`, and the value keeps its case.
  std::string lower_head = head;
  // The leading CRLF matches only at the start of a header line, so the status line and
  // "X-Content-Length:" cannot match. The colon keeps "Content-Type" from matching
  // "Content-Type-Options".
  std::string wanted = "\r\n" + std::string(name) + ":";
  for (std::string* text : {&lower_head, &wanted}) {
    std::transform(text->begin(), text->end(), text->begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  }
  const size_t at = lower_head.find(wanted);
  if (at == std::string::npos) return std::nullopt;
  const size_t start = head.find_first_not_of(' ', at + wanted.size());
  // This relies on `head` ending in CRLF (see Exchange), so the last header's value is bounded
  // too. For example, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n" yields "5".
  return head.substr(start, head.find("\r\n", start) - start);
}

Reply Exchange(uint16_t port, std::string_view request) {
  RawClient client(port);
  EXPECT_TRUE(client.Connected());
  client.Send(request);
  EXPECT_TRUE(client.ReadToEnd()) << "no end of reply to " << request.substr(0, 80);
  const std::string& raw = client.Received();
  Reply reply;
  const size_t head_end = raw.find("\r\n\r\n");
  // The check needs at least 12 bytes, because "HTTP/1.1 200" puts the status digits at offsets 9
  // to 11. On failure the returned Reply has status 0 and an empty head and body.
  if (!raw.starts_with("HTTP/1.") || raw.size() < 12 || head_end == std::string::npos) {
    ADD_FAILURE() << "not an HTTP reply: " << raw.substr(0, 200);
    return reply;
  }
  reply.status = std::stoi(raw.substr(9, 3));
  // The head keeps the CRLF of its last header line, which Reply::Header needs. The body is
  // everything after the blank line, up to the close.
  reply.head = raw.substr(0, head_end + 2);
  reply.body = raw.substr(head_end + 4);
  return reply;
}

std::string Request(std::string_view method, std::string_view target, uint16_t port) {
  return std::string(method) + " " + std::string(target) +
         " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n";
}

Reply HttpGet(uint16_t port, std::string_view target) {
  if (const size_t scheme = target.find("://"); scheme != std::string_view::npos) {
    const size_t path = target.find('/', scheme + 3);
    target = path == std::string_view::npos ? std::string_view("/") : target.substr(path);
  }
  return Exchange(port, Request("GET", target, port));
}

}  // namespace vellumix::testing

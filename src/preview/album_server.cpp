// SPDX-License-Identifier: GPL-2.0-or-later
#include "preview/album_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/errors.h"
#include "preview/reload_script.h"
#include "preview/served_path.h"

namespace vellumix {

namespace {

// Enough for a browser's parallel requests and a few open pages; beyond it the library refuses
// connections at accept, before they cost a thread.
constexpr unsigned kConnectionLimit = 64;
// Each connection's buffer for the request line and headers: a request larger than this is
// answered with an error status by the library, never read further.
constexpr size_t kConnectionMemory = size_t{16} * 1024;
// An idle connection is closed after this long. Event streams are exempt: their heartbeat
// shows when a page has gone.
constexpr unsigned kIdleSeconds = 10;
// An event stream with nothing to say sends a comment this often, so that a page closed without
// a word is found out (the write fails) and proxies or browsers do not drop a quiet stream.
constexpr std::chrono::seconds kHeartbeat{15};

// Leaves the target as sent: served_path decodes it itself, exactly once.
size_t KeepEscapes(void*, MHD_Connection*, char* text) { return std::strlen(text); }

std::string ListenFailure(const ServeAddress& address, const std::string& reason) {
  return "cannot listen on " + AddressText(address) + ": " + reason;
}

// A socket bound to `address` and listening, with `port` set to the one bound; the library is
// given the socket ready-made so that a failure can say why.
int Listen(const ServeAddress& address, bool ipv6, uint16_t& port) {
  sockaddr_storage storage{};
  socklen_t length = 0;
  if (ipv6) {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(storage);
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(address.port);
    if (inet_pton(AF_INET6, address.host.c_str(), &v6.sin6_addr) != 1) {
      throw Failure(ListenFailure(address, "not a numeric address"));
    }
    length = sizeof v6;
  } else {
    auto& v4 = reinterpret_cast<sockaddr_in&>(storage);
    v4.sin_family = AF_INET;
    v4.sin_port = htons(address.port);
    if (inet_pton(AF_INET, address.host.c_str(), &v4.sin_addr) != 1) {
      throw Failure(ListenFailure(address, "not a numeric address"));
    }
    length = sizeof v4;
  }
  const int fd = socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw Failure(ListenFailure(address, std::strerror(errno)));
  const int on = 1;
  // A preview restarted at once finds its port still in TIME_WAIT; another listener on it
  // still makes bind fail.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (ipv6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  if (bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 ||
      listen(fd, static_cast<int>(kConnectionLimit)) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
    const int error = errno;
    close(fd);
    throw Failure(ListenFailure(address, std::strerror(error)));
  }
  port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6&>(storage).sin6_port
                    : reinterpret_cast<sockaddr_in&>(storage).sin_port);
  return fd;
}

// Every response carries these: a reload after a build must fetch the new files, and a file is
// only ever what its Content-Type says.
MHD_Result Send(MHD_Connection* connection, unsigned status, MHD_Response* response) {
  if (response == nullptr) return MHD_NO;
  MHD_add_response_header(response, "Cache-Control", "no-store");
  MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
  const MHD_Result result = MHD_queue_response(connection, status, response);
  MHD_destroy_response(response);
  return result;
}

MHD_Response* TextResponse(std::string_view text) {
  MHD_Response* response = MHD_create_response_from_buffer(
      text.size(), const_cast<char*>(text.data()), MHD_RESPMEM_MUST_COPY);
  if (response != nullptr) {
    MHD_add_response_header(response, "Content-Type", "text/plain; charset=utf-8");
  }
  return response;
}

MHD_Result SendText(MHD_Connection* connection, unsigned status, std::string_view text) {
  return Send(connection, status, TextResponse(text));
}

// The whole of a page, read from the descriptor that was checked.
bool ReadAll(int fd, std::string& bytes) {
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.append(buffer, static_cast<size_t>(got));
  }
}

}  // namespace

class AlbumServer::Impl {
 public:
  Impl(const std::string& root, const ServeAddress& address, CodePage cp);
  ~Impl();

  ServeAddress bound;  // the address with its real port
  CodePage cp;

  mutable std::mutex mutex;
  std::condition_variable builds_changed;
  std::string root;       // guarded by mutex
  uint64_t builds = 0;    // guarded by mutex
  // The build whose pages `early_pages` were written before the rest (AnnounceShownPages): the
  // build after `builds`, or none (0). Guarded by mutex.
  uint64_t early_build = 0;
  std::set<std::string> early_pages;  // guarded by mutex
  bool stopping = false;  // guarded by mutex
  std::multiset<std::string> shown;  // the pages of the open streams; guarded by mutex

 private:
  // One open event stream; the library owns it through its response.
  struct EventStream {
    Impl* server;
    uint64_t seen;  // the builds already told of, the one whose page came early included
    bool greeted = false;
    std::string pending;
    std::optional<std::string> page;  // as ShownPages gives it, when the page named itself
  };

  static MHD_Result Answer(void* cls, MHD_Connection* connection, const char* url,
                           const char* method, const char* version, const char* upload_data,
                           size_t* upload_data_size, void** request_state);
  static ssize_t ReadEvents(void* cls, uint64_t position, char* buffer, size_t max);
  static void FreeEvents(void* cls);

  MHD_Result AnswerFile(MHD_Connection* connection, const char* url);
  MHD_Result AnswerEvents(MHD_Connection* connection);

  MHD_Daemon* daemon_ = nullptr;
};

AlbumServer::Impl::Impl(const std::string& root_folder, const ServeAddress& address,
                        CodePage code_page)
    : bound(address), cp(code_page), root(root_folder) {
  in6_addr unused{};
  const bool ipv6 = inet_pton(AF_INET6, address.host.c_str(), &unused) == 1;
  const int fd = Listen(address, ipv6, bound.port);
  struct stat listening {};
  fstat(fd, &listening);
  // A thread per connection: an event stream waits in its own thread without holding up the
  // requests of the page it belongs to.
  unsigned flags = MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_ITC;
  if (ipv6) flags |= MHD_USE_IPv6;
  daemon_ = MHD_start_daemon(
      flags, 0, nullptr, nullptr, &Answer, this, MHD_OPTION_LISTEN_SOCKET, fd,
      MHD_OPTION_CONNECTION_LIMIT, kConnectionLimit, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
      kConnectionMemory, MHD_OPTION_CONNECTION_TIMEOUT, kIdleSeconds, MHD_OPTION_UNESCAPE_CALLBACK,
      &KeepEscapes, static_cast<void*>(nullptr), MHD_OPTION_END);
  if (daemon_ == nullptr) {
    // Whether the library closed the socket on its way out is not promised: it is closed here
    // only while the descriptor still leads to it, never a descriptor opened since.
    struct stat now {};
    if (fstat(fd, &now) == 0 && now.st_dev == listening.st_dev && now.st_ino == listening.st_ino) {
      close(fd);
    }
    throw Failure(ListenFailure(address, "the HTTP server did not start"));
  }
}

AlbumServer::Impl::~Impl() {
  {
    std::lock_guard lock(mutex);
    stopping = true;
  }
  // Streams waiting for a build return now; the library then joins their threads.
  builds_changed.notify_all();
  MHD_stop_daemon(daemon_);
}

MHD_Result AlbumServer::Impl::Answer(void* cls, MHD_Connection* connection, const char* url,
                                     const char* method, const char*, const char*,
                                     size_t* upload_data_size, void** request_state) {
  Impl& server = *static_cast<Impl*>(cls);
  // Refusals are sent at once, with the headers alone, and the library then closes the
  // connection: whatever body follows is never read.
  const char* host = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Host");
  if (host == nullptr || !IsServedHost(host, server.bound)) {
    return SendText(connection, MHD_HTTP_FORBIDDEN, "Forbidden: unexpected Host\n");
  }
  const std::string_view verb = method;
  if (verb != "GET" && verb != "HEAD") {
    MHD_Response* response = TextResponse("Method not allowed\n");
    if (response != nullptr) MHD_add_response_header(response, "Allow", "GET, HEAD");
    return Send(connection, MHD_HTTP_METHOD_NOT_ALLOWED, response);
  }
  // A served file waits for the call that ends the request: an answer queued before it makes
  // the library close the connection, and a browser's next request would need a new one. A
  // body sent with GET is dropped unread.
  static int headers_seen;
  if (*request_state == nullptr) {
    *request_state = &headers_seen;
    return MHD_YES;
  }
  if (*upload_data_size != 0) {
    *upload_data_size = 0;
    return MHD_YES;
  }
  if (std::string_view(url) == kEventStreamPath) return server.AnswerEvents(connection);
  return server.AnswerFile(connection, url);
}

MHD_Result AlbumServer::Impl::AnswerFile(MHD_Connection* connection, const char* url) {
  std::string folder;
  {
    std::lock_guard lock(mutex);
    folder = root;
  }
  ServedFile file = OpenServedFile(folder, url, cp);
  switch (file.Outcome()) {
    case ServedOutcome::kForbidden:
      return SendText(connection, MHD_HTTP_FORBIDDEN, "Forbidden\n");
    case ServedOutcome::kNotFound:
      return SendText(connection, MHD_HTTP_NOT_FOUND, "Not found\n");
    case ServedOutcome::kRedirect: {
      MHD_Response* response = TextResponse("Moved\n");
      if (response != nullptr) {
        MHD_add_response_header(response, "Location", file.Location().c_str());
      }
      return Send(connection, MHD_HTTP_MOVED_PERMANENTLY, response);
    }
    case ServedOutcome::kFile:
      break;
  }
  const std::string type = ContentTypeFor(file.Name(), cp);
  MHD_Response* response = nullptr;
  if (IsHtmlName(file.Name())) {
    // The script goes into the response only; the page on disk stays as the build wrote it.
    std::string page;
    if (!ReadAll(file.Fd(), page)) {
      return SendText(connection, MHD_HTTP_INTERNAL_SERVER_ERROR, "Cannot read the file\n");
    }
    const std::string body = WithReloadScript(page);
    response = MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()),
                                               MHD_RESPMEM_MUST_COPY);
  } else {
    // The library closes the descriptor with the response, and sends from it with sendfile.
    const int fd = file.ReleaseFd();
    response = MHD_create_response_from_fd64(file.Size(), fd);
    if (response == nullptr) close(fd);
  }
  if (response == nullptr) return MHD_NO;
  MHD_add_response_header(response, "Content-Type", type.c_str());
  return Send(connection, MHD_HTTP_OK, response);
}

namespace {

// The page an event stream belongs to, from its "page" argument: the page's own path as the
// browser has it (percent-encoded UTF-8), encoded once more as a query value. Both are undone,
// since the library is told to keep escapes; what is left must be a path from the root, and is
// given in the code page of the album's file names, as a build names its pages.
std::optional<std::string> ShownPageOf(MHD_Connection* connection, CodePage cp) {
  const char* value = MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, "page");
  if (value == nullptr) return std::nullopt;
  std::optional<std::string> path = PercentDecoded(value);
  if (path) path = PercentDecoded(*path);
  if (!path || !path->starts_with('/')) return std::nullopt;
  return NameOnDisk(path->substr(1), cp);
}

}  // namespace

MHD_Result AlbumServer::Impl::AnswerEvents(MHD_Connection* connection) {
  auto* stream = new EventStream{this, 0, false, {}, ShownPageOf(connection, cp)};
  {
    std::lock_guard lock(mutex);
    stream->seen = builds;
    if (stream->page) shown.insert(*stream->page);
  }
  MHD_Response* response =
      MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 1024, &ReadEvents, stream, &FreeEvents);
  if (response == nullptr) {
    FreeEvents(stream);
    return MHD_NO;
  }
  MHD_add_response_header(response, "Content-Type", "text/event-stream");
  MHD_set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT, 0u);
  return Send(connection, MHD_HTTP_OK, response);
}

void AlbumServer::Impl::FreeEvents(void* cls) {
  auto* stream = static_cast<EventStream*>(cls);
  if (stream->page) {
    Impl& server = *stream->server;
    std::lock_guard lock(server.mutex);
    const auto found = server.shown.find(*stream->page);
    if (found != server.shown.end()) server.shown.erase(found);
  }
  delete stream;
}

ssize_t AlbumServer::Impl::ReadEvents(void* cls, uint64_t, char* buffer, size_t max) {
  EventStream& stream = *static_cast<EventStream*>(cls);
  Impl& server = *stream.server;
  if (stream.pending.empty()) {
    std::unique_lock lock(server.mutex);
    if (server.stopping) return MHD_CONTENT_READER_END_OF_STREAM;
    if (!stream.greeted) {
      // Sent at once, so that the page's EventSource opens without waiting for a build.
      stream.greeted = true;
      stream.pending = ": connected\n\n";
    } else {
      // A page written before the rest of its build hears of that build then, and not again
      // when the build ends: one reload a save.
      const auto told_early = [&] {
        return server.early_build > stream.seen && stream.page &&
               server.early_pages.count(*stream.page) != 0;
      };
      server.builds_changed.wait_for(lock, kHeartbeat, [&] {
        return server.stopping || server.builds > stream.seen || told_early();
      });
      if (server.stopping) return MHD_CONTENT_READER_END_OF_STREAM;
      if (server.builds > stream.seen || told_early()) {
        // Builds in quick succession become one reload, of the latest.
        stream.seen = std::max(server.builds, told_early() ? server.early_build : 0);
        stream.pending = "event: build\ndata: " + std::to_string(stream.seen) + "\n\n";
      } else {
        stream.pending = ": heartbeat\n\n";
      }
    }
  }
  const size_t count = std::min(max, stream.pending.size());
  stream.pending.copy(buffer, count);
  stream.pending.erase(0, count);
  return static_cast<ssize_t>(count);
}

AlbumServer::AlbumServer(const std::string& root, const ServeAddress& address, CodePage cp)
    : impl_(std::make_unique<Impl>(root, address, cp)) {}

AlbumServer::~AlbumServer() = default;

uint16_t AlbumServer::Port() const { return impl_->bound.port; }

std::string AlbumServer::Url() const {
  // A wildcard address is reached from this machine through loopback.
  ServeAddress shown = impl_->bound;
  if (shown.host == "0.0.0.0") shown.host = "127.0.0.1";
  if (shown.host == "::") shown.host = "::1";
  return "http://" + AddressText(shown) + "/";
}

void AlbumServer::SetRoot(const std::string& root) {
  std::lock_guard lock(impl_->mutex);
  impl_->root = root;
}

std::vector<std::string> AlbumServer::ShownPages() const {
  std::lock_guard lock(impl_->mutex);
  std::vector<std::string> pages;
  for (const std::string& page : impl_->shown) {
    if (pages.empty() || pages.back() != page) pages.push_back(page);
  }
  return pages;
}

void AlbumServer::AnnounceBuild() {
  {
    std::lock_guard lock(impl_->mutex);
    ++impl_->builds;
    if (impl_->early_build < impl_->builds) {
      impl_->early_build = 0;
      impl_->early_pages.clear();
    }
  }
  impl_->builds_changed.notify_all();
}

void AlbumServer::AnnounceShownPages(const std::vector<std::string>& pages) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->early_build = impl_->builds + 1;
    impl_->early_pages = std::set<std::string>(pages.begin(), pages.end());
  }
  impl_->builds_changed.notify_all();
}

}  // namespace vellumix

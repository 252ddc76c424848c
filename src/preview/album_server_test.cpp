// SPDX-License-Identifier: GPL-2.0-or-later
#include "preview/album_server.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/errors.h"
#include "testing/http_client.h"
#include "testing/temp_dir.h"

namespace vellumix {
namespace {

using testing::Exchange;
using testing::RawClient;
using testing::Reply;
using testing::Request;
using testing::TempDir;

Reply Get(uint16_t port, std::string_view target, std::string_view method = "GET") {
  return Exchange(port, Request(method, target, port));
}

constexpr std::string_view kPage = "<html><body><p>album</p></body></html>\n";

// An album in out/ served on a port of the system's choosing, with a secret beside it.
class AlbumServerTest : public ::testing::Test {
 protected:
  AlbumServerTest() {
    dir_.WriteFile("secret.txt", "secret");
    dir_.WriteFile("out/index.html", kPage);
    dir_.WriteFile("out/a.html", "<p>a</p>");
    dir_.WriteFile("out/photo.jpg", "not really a jpeg");
    dir_.WriteFile("out/sub/index.html", "<p>sub</p>");
    dir_.WriteFile("out/empty/.keep", "");
    dir_.WriteFile("out2/index.html", "<p>second album</p>");
    EXPECT_EQ(0, symlink("../secret.txt", dir_.Path("out/link.txt").c_str()));
    server_ = std::make_unique<AlbumServer>(dir_.Path("out"), ServeAddress{}, CodePage::kUtf8);
    port_ = server_->Port();
  }

  TempDir dir_;
  std::unique_ptr<AlbumServer> server_;
  uint16_t port_ = 0;
};

TEST_F(AlbumServerTest, PortZeroGivesARealPort) {
  EXPECT_NE(0, port_);
  EXPECT_EQ("http://127.0.0.1:" + std::to_string(port_) + "/", server_->Url());
}

TEST_F(AlbumServerTest, HostileRequestsAreRefusedAndServingGoesOn) {
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
  const auto get = [&](std::string_view target) {
    return "GET " + std::string(target) + " HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n";
  };
  const struct {
    std::string_view name;
    std::string request;
    int status;
  } cases[] = {
      {"dot dot", get("/../secret.txt"), 403},
      {"encoded dot dot", get("/%2e%2e/secret.txt"), 403},
      {"encoded dot dot and slash", get("/%2E%2E%2Fsecret.txt"), 403},
      {"dot dot, encoded slash", get("/..%2fsecret.txt"), 403},
      {"overlong dots", get("/%c0%ae%c0%ae/secret.txt"), 403},
      {"encoded NUL", get("/index.html%00.jpg"), 403},
      {"backslashes", get("/sub\\..\\..\\secret.txt"), 403},
      {"link out of the album", get("/link.txt"), 404},
      {"huge header",
       "GET / HTTP/1.1\r\n" + host + "X-Filler: " + std::string(size_t{64} * 1024, 'x') +
           "\r\nConnection: close\r\n\r\n",
       431},
      {"another Host",
       "GET / HTTP/1.1\r\nHost: attacker.example:" + std::to_string(port_) +
           "\r\nConnection: close\r\n\r\n",
       403},
      {"Host without port", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", 403},
      {"no Host", "GET / HTTP/1.1\r\nConnection: close\r\n\r\n", 403},
      {"no Host, HTTP/1.0", "GET / HTTP/1.0\r\n\r\n", 403},
      {"POST", "POST / HTTP/1.1\r\n" + host + "Content-Length: 3\r\nConnection: close\r\n\r\nabc",
       405},
      {"PUT",
       "PUT /index.html HTTP/1.1\r\n" + host + "Content-Length: 3\r\nConnection: close\r\n\r\nabc",
       405},
      {"DELETE", "DELETE /index.html HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n", 405},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Reply reply = Exchange(port_, c.request);
    EXPECT_EQ(c.status, reply.status) << reply.head;
    EXPECT_EQ(std::string::npos, reply.body.find("secret")) << reply.body;
    if (c.status == 405) {
      EXPECT_EQ("GET, HEAD", reply.Header("Allow"));
    }
    const Reply after = Get(port_, "/");
    EXPECT_EQ(200, after.status) << "after " << c.name;
  }
  EXPECT_EQ(kPage, dir_.ReadFile("out/index.html"));
}

TEST_F(AlbumServerTest, PageCarriesTheReloadScriptOnlyInTheResponse) {
  const Reply reply = Get(port_, "/index.html");
  ASSERT_EQ(200, reply.status);
  EXPECT_EQ("text/html; charset=utf-8", reply.Header("Content-Type"));
  EXPECT_EQ("no-store", reply.Header("Cache-Control"));
  EXPECT_EQ("nosniff", reply.Header("X-Content-Type-Options"));
  EXPECT_EQ(std::to_string(reply.body.size()), reply.Header("Content-Length"));
  EXPECT_TRUE(reply.body.starts_with("<html><body><p>album</p><script>")) << reply.body;
  EXPECT_TRUE(reply.body.ends_with("</script>\n</body></html>\n")) << reply.body;
  EXPECT_NE(std::string::npos, reply.body.find("/.vellumix/events"));
  EXPECT_EQ(kPage, dir_.ReadFile("out/index.html"));

  const Reply head = Get(port_, "/index.html", "HEAD");
  EXPECT_EQ(200, head.status);
  EXPECT_EQ("", head.body);
  for (std::string_view name : {"Content-Length", "Content-Type", "Cache-Control"}) {
    EXPECT_EQ(reply.Header(name), head.Header(name)) << name;
  }
}

TEST_F(AlbumServerTest, OtherFilesAreSentAsTheyAre) {
  const Reply reply = Get(port_, "/photo.jpg?v=2");
  ASSERT_EQ(200, reply.status);
  EXPECT_EQ("not really a jpeg", reply.body);
  EXPECT_EQ("image/jpeg", reply.Header("Content-Type"));
  EXPECT_EQ("no-store", reply.Header("Cache-Control"));
  EXPECT_EQ("17", reply.Header("Content-Length"));
}

TEST_F(AlbumServerTest, FoldersServeTheirIndexAndAreNeverListed) {
  EXPECT_EQ("<p>sub</p>", Get(port_, "/sub/").body.substr(0, 10));
  const Reply bare = Get(port_, "/sub");
  EXPECT_EQ(301, bare.status);
  EXPECT_EQ("/sub/", bare.Header("Location"));
  const Reply empty = Get(port_, "/empty/");
  EXPECT_EQ(404, empty.status);
  EXPECT_EQ(std::string::npos, empty.body.find(".keep"));
  EXPECT_EQ("no-store", empty.Header("Cache-Control"));
}

// A browser asks for a page, its pictures and its neighbours on one connection: each is answered
// on it, and the connection stays open for the next.
TEST_F(AlbumServerTest, OneConnectionServesRequestAfterRequest) {
  RawClient client(port_);
  ASSERT_TRUE(client.Connected());
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
  for (const char* target : {"/index.html", "/photo.jpg", "/a.html"}) {
    client.Send(std::string("GET ") + target + " HTTP/1.1\r\n" + host + "\r\n");
  }
  // A body sent with GET is dropped, and the request still answered.
  client.Send("GET /a.html HTTP/1.1\r\n" + host + "Content-Length: 5\r\n\r\nhello");
  client.Send("GET /photo.jpg HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n");
  ASSERT_TRUE(client.ReadToEnd());
  const std::string& replies = client.Received();
  size_t answered = 0;
  for (size_t at = replies.find("HTTP/1.1 200 OK"); at != std::string::npos;
       at = replies.find("HTTP/1.1 200 OK", at + 1)) {
    ++answered;
  }
  EXPECT_EQ(answered, 5u) << replies;
  EXPECT_EQ(replies.find("Connection: close"), replies.rfind("Connection: close")) << replies;
}

// A refused request's body is never read: the answer comes at once, whatever follows.
TEST_F(AlbumServerTest, PostWithABodyIsRefusedAtOnce) {
  const Reply reply =
      Exchange(port_, "POST / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                          "\r\nContent-Length: 1000000\r\n\r\nstart of it");
  EXPECT_EQ(reply.status, 405);
}

TEST_F(AlbumServerTest, SetRootSwitchesFolders) {
  EXPECT_EQ(std::string::npos, Get(port_, "/").body.find("second album"));
  server_->SetRoot(dir_.Path("out2/"));
  EXPECT_NE(std::string::npos, Get(port_, "/").body.find("second album"));
  EXPECT_EQ(404, Get(port_, "/photo.jpg").status);
}

TEST_F(AlbumServerTest, EventStreamTellsOfEachBuild) {
  RawClient stream(port_);
  ASSERT_TRUE(stream.Connected());
  stream.Send(Request("GET", "/.vellumix/events", port_));
  ASSERT_TRUE(stream.ReadUntil(": connected\n\n")) << stream.Received();
  EXPECT_NE(std::string::npos, stream.Received().find("text/event-stream"));
  server_->AnnounceBuild();
  ASSERT_TRUE(stream.ReadUntil("event: build\ndata: 1\n\n")) << stream.Received();
  server_->AnnounceBuild();
  ASSERT_TRUE(stream.ReadUntil("event: build\ndata: 2\n\n")) << stream.Received();
  // Other requests are answered while the stream waits.
  EXPECT_EQ(200, Get(port_, "/").status);
}

// Each open page tells which it is as it opens its stream, as the reload script sends it: its
// path, already percent-encoded by the browser, encoded once more as a query value. A page
// closed is forgotten; a stream without a page, or with one that is no path, names none.
TEST_F(AlbumServerTest, KnowsThePagesItsStreamsShow) {
  const struct {
    const char* query;
    const char* page;  // nullptr: names none
  } cases[] = {
      {"?page=%2Fhtmsub%2Fb.htm", "htmsub/b.htm"},
      {"?page=%2F", ""},
      {"?page=%2Fhtmsub%2F%25E5%2586%2599.htm", "htmsub/\xe5\x86\x99.htm"},
      {"", nullptr},
      {"?page=htmsub%2Fb.htm", nullptr},
      {"?page=%2Fbad%25zz", nullptr},
  };
  for (const auto& c : cases) {
    {
      RawClient stream(port_);
      ASSERT_TRUE(stream.Connected());
      stream.Send(Request("GET", std::string("/.vellumix/events") + c.query, port_));
      ASSERT_TRUE(stream.ReadUntil(": connected\n\n")) << c.query;
      if (c.page != nullptr) {
        EXPECT_THAT(server_->ShownPages(), ::testing::ElementsAre(c.page)) << c.query;
      } else {
        EXPECT_THAT(server_->ShownPages(), ::testing::IsEmpty()) << c.query;
      }
    }
    // A closed stream is found out when writing to it fails, which may take a write or two after
    // the page went: builds announced, rather than the heartbeat waited for.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server_->ShownPages().empty() && std::chrono::steady_clock::now() < until) {
      server_->AnnounceBuild();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_THAT(server_->ShownPages(), ::testing::IsEmpty()) << c.query;
  }
}

// A page written before the rest of its build reloads then, and not again when the build ends;
// the other pages reload at the end. The next build is told to all of them again.
TEST_F(AlbumServerTest, PagesWrittenFirstReloadOnceABuild) {
  RawClient shown(port_);
  RawClient other(port_);
  shown.Send(Request("GET", "/.vellumix/events?page=%2Fa.html", port_));
  other.Send(Request("GET", "/.vellumix/events?page=%2Findex.html", port_));
  ASSERT_TRUE(shown.ReadUntil(": connected\n\n"));
  ASSERT_TRUE(other.ReadUntil(": connected\n\n"));
  ASSERT_THAT(server_->ShownPages(), ::testing::ElementsAre("a.html", "index.html"));

  server_->AnnounceShownPages({"a.html"});
  ASSERT_TRUE(shown.ReadUntil("event: build\ndata: 1\n\n")) << shown.Received();
  server_->AnnounceBuild();
  ASSERT_TRUE(other.ReadUntil("event: build\ndata: 1\n\n")) << other.Received();
  server_->AnnounceBuild();
  ASSERT_TRUE(shown.ReadUntil("event: build\ndata: 2\n\n")) << shown.Received();
  ASSERT_TRUE(other.ReadUntil("event: build\ndata: 2\n\n")) << other.Received();
  // Told once of build 1, at its early point: the end of build 1 is no second reload.
  const std::string& told = shown.Received();
  size_t events = 0;
  for (size_t at = told.find("event: build"); at != std::string::npos;
       at = told.find("event: build", at + 1)) {
    ++events;
  }
  EXPECT_EQ(events, 2u) << told;
}

TEST_F(AlbumServerTest, StoppingEndsOpenEventStreams) {
  RawClient stream(port_);
  ASSERT_TRUE(stream.Connected());
  stream.Send(Request("GET", "/.vellumix/events", port_));
  ASSERT_TRUE(stream.ReadUntil(": connected\n\n")) << stream.Received();
  const auto start = std::chrono::steady_clock::now();
  server_.reset();
  // Well below the heartbeat: the stream was woken, not waited out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(stream.ReadToEnd());
}

TEST_F(AlbumServerTest, ListeningOnATakenPortFails) {
  try {
    AlbumServer second(dir_.Path("out"), ServeAddress{"127.0.0.1", port_}, CodePage::kUtf8);
    ADD_FAILURE() << "a second server listens on " << port_;
  } catch (const Failure& failure) {
    EXPECT_EQ("cannot listen on 127.0.0.1:" + std::to_string(port_) + ": Address already in use",
              std::string(failure.what()));
  }
}

TEST(AlbumServerCodePage, Cp932PagesAreShiftJis) {
  TempDir dir;
  dir.WriteFile("index.htm", "\x93\xfa\x96\x7b</body>");
  AlbumServer server(dir.Root(), ServeAddress{}, CodePage::kCp932);
  const Reply reply = Get(server.Port(), "/");
  ASSERT_EQ(200, reply.status);
  EXPECT_EQ("text/html; charset=Shift_JIS", reply.Header("Content-Type"));
  EXPECT_TRUE(reply.body.starts_with("\x93\xfa\x96\x7b<script>")) << reply.body;
}

// Under CP932 the album's pages are named in Shift_JIS on disk, as a build names them, while the
// browser tells its page in UTF-8: the page is known by its name on disk, and a name no page can
// have under CP932 counts for none.
TEST(AlbumServerCodePage, Cp932ShownPagesAreNamedAsOnDisk) {
  TempDir dir;
  AlbumServer server(dir.Root(), ServeAddress{}, CodePage::kCp932);
  std::vector<std::unique_ptr<RawClient>> streams;
  for (const char* query : {"?page=%2Fhtmsub%2F%25E5%2586%2599.htm",          // 写
                            "?page=%2Fhtmsub%2F%25F0%259F%2598%2580.htm"}) {  // none in CP932
    streams.push_back(std::make_unique<RawClient>(server.Port()));
    ASSERT_TRUE(streams.back()->Connected());
    streams.back()->Send(Request("GET", std::string("/.vellumix/events") + query, server.Port()));
    ASSERT_TRUE(streams.back()->ReadUntil(": connected\n\n")) << query;
  }
  EXPECT_THAT(server.ShownPages(), ::testing::ElementsAre("htmsub/\x8e\xca.htm"));
}

TEST(AlbumServerIpv6, UrlHasBrackets) {
  TempDir dir;
  try {
    AlbumServer server(dir.Root(), ServeAddress{"::1", 0}, CodePage::kUtf8);
    EXPECT_EQ("http://[::1]:" + std::to_string(server.Port()) + "/", server.Url());
  } catch (const Failure& failure) {
    GTEST_SKIP() << "no IPv6 loopback here: " << failure.what();
  }
}

}  // namespace
}  // namespace vellumix

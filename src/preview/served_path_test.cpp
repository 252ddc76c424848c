// SPDX-License-Identifier: GPL-2.0-or-later
#include "preview/served_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "preview/serve_address.h"
#include "testing/temp_dir.h"

namespace vellumix {

// Failures name the outcome, not its bytes.
void PrintTo(ServedOutcome outcome, std::ostream* out) {
  // Indexed by the enumerator's value, so the names must follow ServedOutcome's order; gtest
  // prints a failing outcome through this.
  constexpr const char* kNames[] = {"file", "redirect", "forbidden", "not found"};
  *out << kNames[static_cast<int>(outcome)];
}

namespace {

using testing::TempDir;

// An album in out/, with a secret beside it that no request may reach.
class ServedPathTest : public ::testing::Test {
 protected:
  // Lays out the root "out" with pages, a folder with only index.htm, an empty folder, links in
  // and out, and a FIFO, with secret.txt one level above the root.
  ServedPathTest() {
    dir_.WriteFile("secret.txt", "secret");
    dir_.WriteFile("out/index.html", "home");
    dir_.WriteFile("out/a.html", "page a");
    dir_.WriteFile("out/photo.jpg", "jpeg");
    dir_.WriteFile("out/sub/index.htm", "sub index");
    dir_.WriteFile("out/pages/page.html", "page");
    // One name in UTF-8 bytes, served under kUtf8; the next file's bytes are what
    // Cp932LooksUpTheShiftJisName reaches for the same request under CP932.
    dir_.WriteFile("out/\xE6\x97\xA5\xE6\x9C\xAC.html", "utf-8 name");
    dir_.WriteFile("out/\x93\xfa\x96\x7b.html", "shift_jis name");
    dir_.MakeDir("out/empty");
    // A relative link to a file in the root and one to a folder in it, which must serve; then a
    // relative and an absolute link to secret.txt and "up" to the root's parent, which must be not
    // found.
    Link("a.html", "out/inner-link.html");
    Link("pages", "out/inner-folder");
    Link("../secret.txt", "out/out-link.txt");
    Link(dir_.Path("secret.txt"), "out/absolute-link.txt");
    Link("..", "out/up");
    // EXPECT rather than ASSERT, since a constructor cannot return early; a failed mkfifo only
    // spoils the "/fifo" row.
    EXPECT_EQ(0, mkfifo(dir_.Path("out/fifo").c_str(), 0600));
  }

  // ASSERT here returns only from the helper; the constructor goes on and the test is still marked
  // failed, with the link's name in the message.
  void Link(const std::string& target, std::string_view at) {
    ASSERT_EQ(0, symlink(target.c_str(), dir_.Path(at).c_str())) << at;
  }

  TempDir dir_;
};

// content is compared with the bytes read for kFile and with Location for kRedirect, and ignored
// for the refusals.
struct TargetCase {
  std::string_view target;
  ServedOutcome outcome;
  std::string_view content;  // the file's bytes, or a redirect's Location
};

TEST_F(ServedPathTest, TargetsMapToFilesOrRefusals) {
  // Rows in groups: plain serving with queries, escapes and repeated slashes; links; dot segments
  // in every encoding, forbidden before the disk is asked; links leaving the root, which open and
  // then turn out to lie outside, so not found; NUL, backslash and bad escapes. "%252e%252e" is
  // not found, not forbidden, because one decoding leaves the literal name "%2e%2e".
  const TargetCase cases[] = {
      {"/", ServedOutcome::kFile, "home"},
      {"/a.html", ServedOutcome::kFile, "page a"},
      {"/a.html?x=1", ServedOutcome::kFile, "page a"},
      {"/a.html#top", ServedOutcome::kFile, "page a"},
      {"/a.html?../../secret.txt", ServedOutcome::kFile, "page a"},
      {"/%61.html", ServedOutcome::kFile, "page a"},
      {"//a.html", ServedOutcome::kFile, "page a"},
      {"/pages//page.html", ServedOutcome::kFile, "page"},
      {"/sub/", ServedOutcome::kFile, "sub index"},
      {"/sub", ServedOutcome::kRedirect, "/sub/"},
      {"//sub", ServedOutcome::kRedirect, "/sub/"},
      {"/sub?x=1", ServedOutcome::kRedirect, "/sub/"},
      {"/%E6%97%A5%E6%9C%AC.html", ServedOutcome::kFile, "utf-8 name"},
      {"/empty/", ServedOutcome::kNotFound, ""},
      {"/missing.html", ServedOutcome::kNotFound, ""},
      {"/fifo", ServedOutcome::kNotFound, ""},
      // Symbolic links: followed while they stay in the album.
      {"/inner-link.html", ServedOutcome::kFile, "page a"},
      {"/inner-folder/page.html", ServedOutcome::kFile, "page"},
      {"/out-link.txt", ServedOutcome::kNotFound, ""},
      {"/absolute-link.txt", ServedOutcome::kNotFound, ""},
      {"/up/secret.txt", ServedOutcome::kNotFound, ""},
      // Climbing out, in every spelling.
      {"/../secret.txt", ServedOutcome::kForbidden, ""},
      {"/sub/../../secret.txt", ServedOutcome::kForbidden, ""},
      {"/./a.html", ServedOutcome::kForbidden, ""},
      {"/sub/..", ServedOutcome::kForbidden, ""},
      {"/%2e%2e/secret.txt", ServedOutcome::kForbidden, ""},
      {"/%2E%2E/secret.txt", ServedOutcome::kForbidden, ""},
      {"/.%2e/secret.txt", ServedOutcome::kForbidden, ""},
      {"/%2e./secret.txt", ServedOutcome::kForbidden, ""},
      {"/%2e/a.html", ServedOutcome::kForbidden, ""},
      {"/..%2fsecret.txt", ServedOutcome::kForbidden, ""},
      {"/%2E%2E%2Fsecret.txt", ServedOutcome::kForbidden, ""},
      {"/sub%2f..%2f..%2fsecret.txt", ServedOutcome::kForbidden, ""},
      {"/%252e%252e/secret.txt", ServedOutcome::kNotFound, ""},  // decoded once: "%2e%2e"
      {"/%c0%ae%c0%ae/secret.txt", ServedOutcome::kForbidden, ""},
      {"/%e0%80%ae%e0%80%ae/secret.txt", ServedOutcome::kForbidden, ""},
      {"/%ff.html", ServedOutcome::kForbidden, ""},
      // NUL and backslash, raw or encoded; malformed escapes.
      {std::string_view("/a.html\0.jpg", 12), ServedOutcome::kForbidden, ""},
      {"/a%00.html", ServedOutcome::kForbidden, ""},
      {"/a.html%00.jpg", ServedOutcome::kForbidden, ""},
      {"/sub\\..\\..\\secret.txt", ServedOutcome::kForbidden, ""},
      {"/sub%5c..%5c..%5csecret.txt", ServedOutcome::kForbidden, ""},
      {"/a%2", ServedOutcome::kForbidden, ""},
      {"/a%zz.html", ServedOutcome::kForbidden, ""},
      {"a.html", ServedOutcome::kForbidden, ""},
      {"", ServedOutcome::kForbidden, ""},
  };
  // Every row runs against the root with and without a trailing slash; realpath must make the two
  // agree.
  for (const std::string& root : {dir_.Path("out"), dir_.Path("out/")}) {
    for (const TargetCase& c : cases) {
      // The rows share one assertion site, so each failure names its root and target.
      SCOPED_TRACE(::testing::Message() << "root " << root << ", target " << c.target);
      ServedFile file = OpenServedFile(root, c.target, CodePage::kUtf8);
      // A wrong outcome ends the whole test, since reading a descriptor that may be -1 would mean
      // nothing.
      ASSERT_EQ(c.outcome, file.Outcome());
      if (c.outcome == ServedOutcome::kRedirect) {
        EXPECT_EQ(c.content, file.Location());
      }
      if (c.outcome != ServedOutcome::kFile) continue;
      // Sized from the fstat size; one read of that many bytes is expected to return them all.
      std::string bytes(file.Size(), '\0');
      // Reads through Fd without ReleaseFd, so file's destructor closes the descriptor at the end
      // of each iteration.
      ASSERT_EQ(static_cast<ssize_t>(bytes.size()), read(file.Fd(), bytes.data(), bytes.size()));
      EXPECT_EQ(c.content, bytes);
    }
  }
}

TEST_F(ServedPathTest, IndexPageNamesTheContentType) {
  // A folder's result carries its index page's name, which the content type goes by: "/" has
  // index.html, "/sub/" only index.htm.
  EXPECT_EQ("index.html", OpenServedFile(dir_.Path("out"), "/", CodePage::kUtf8).Name());
  EXPECT_EQ("index.htm", OpenServedFile(dir_.Path("out"), "/sub/", CodePage::kUtf8).Name());
}

// Browsers send the path as UTF-8 whatever the page's charset: under CP932 it names the file's
// Shift_JIS spelling.
TEST_F(ServedPathTest, Cp932LooksUpTheShiftJisName) {
  // The UTF-8 escapes a browser would send, looked up under CP932.
  constexpr std::string_view kNihon = "/%E6%97%A5%E6%9C%AC.html";
  ServedFile file = OpenServedFile(dir_.Path("out"), kNihon, CodePage::kCp932);
  ASSERT_EQ(ServedOutcome::kFile, file.Outcome());
  // Compares sizes: "shift_jis name" has 14 bytes and "utf-8 name" 10, so the size alone shows
  // which file was opened.
  EXPECT_EQ(std::string_view("shift_jis name").size(), file.Size());
  // U+00E9 has no Shift_JIS spelling: no lookup of a "?" in its place.
  dir_.WriteFile("out/?.html", "question");
  // "?.html" exists so that a lookup of that name would be served; not found shows NameOnDisk
  // stopped a name CP932 cannot spell.
  EXPECT_EQ(ServedOutcome::kNotFound,
            OpenServedFile(dir_.Path("out"), "/%C3%A9.html", CodePage::kCp932).Outcome());
}

// realpath fails on the missing root, so even "/" is not found rather than forbidden.
TEST_F(ServedPathTest, MissingRootIsNotFound) {
  EXPECT_EQ(ServedOutcome::kNotFound,
            OpenServedFile(dir_.Path("gone"), "/", CodePage::kUtf8).Outcome());
}

// Extensions match in any case; "html" alone has no dot, so no extension and octet-stream; only
// text types carry a charset, Shift_JIS under CP932 and utf-8 otherwise.
TEST(ServedPathContentType, ByExtensionWithTheCodePagesCharset) {
  const struct {
    std::string_view name;
    CodePage cp;
    std::string_view type;
  } cases[] = {
      {"index.html", CodePage::kUtf8, "text/html; charset=utf-8"},
      {"INDEX.HTM", CodePage::kUtf8, "text/html; charset=utf-8"},
      {"index.html", CodePage::kCp932, "text/html; charset=Shift_JIS"},
      {"style.css", CodePage::kCp932, "text/css; charset=Shift_JIS"},
      {"album.js", CodePage::kUtf8, "text/javascript; charset=utf-8"},
      {"notes.txt", CodePage::kUtf8, "text/plain; charset=utf-8"},
      {"data.json", CodePage::kUtf8, "application/json"},
      {"icon.svg", CodePage::kUtf8, "image/svg+xml"},
      {"a.png", CodePage::kUtf8, "image/png"},
      {"a.JPG", CodePage::kUtf8, "image/jpeg"},
      {"a.jpeg", CodePage::kUtf8, "image/jpeg"},
      {"a.gif", CodePage::kUtf8, "image/gif"},
      {"a.webp", CodePage::kUtf8, "image/webp"},
      {"a.avif", CodePage::kUtf8, "image/avif"},
      {"favicon.ico", CodePage::kUtf8, "image/x-icon"},
      {"f.woff", CodePage::kUtf8, "font/woff"},
      {"f.woff2", CodePage::kUtf8, "font/woff2"},
      {"album.ini", CodePage::kUtf8, "application/octet-stream"},
      {"README", CodePage::kUtf8, "application/octet-stream"},
      {"html", CodePage::kUtf8, "application/octet-stream"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.type, ContentTypeFor(c.name, c.cp)) << c.name;
  }
}

TEST(ServeAddressTest, ParsesPortWithOptionalAddress) {
  const struct {
    std::string_view text;
    std::optional<ServeAddress> address;
  } cases[] = {
      {"8000", ServeAddress{"127.0.0.1", 8000}},
      {"0", ServeAddress{"127.0.0.1", 0}},
      {"65535", ServeAddress{"127.0.0.1", 65535}},
      {"127.0.0.1:8000", ServeAddress{"127.0.0.1", 8000}},
      {"0.0.0.0:8000", ServeAddress{"0.0.0.0", 8000}},
      {"192.168.1.20:80", ServeAddress{"192.168.1.20", 80}},
      {"[::1]:8000", ServeAddress{"::1", 8000}},
      {"[::]:8000", ServeAddress{"::", 8000}},
      {"[0:0::1]:8000", ServeAddress{"::1", 8000}},
      {"localhost:8000", ServeAddress{"127.0.0.1", 8000}},
      {"LocalHost:8000", ServeAddress{"127.0.0.1", 8000}},
      {"", std::nullopt},
      {"65536", std::nullopt},
      {"99999999999", std::nullopt},
      {"-1", std::nullopt},
      {"+80", std::nullopt},
      {"80 ", std::nullopt},
      {"port", std::nullopt},
      {":8000", std::nullopt},
      {"127.0.0.1:", std::nullopt},
      {"127.0.0.1", std::nullopt},
      {"256.0.0.1:80", std::nullopt},
      {"example.com:80", std::nullopt},
      {"::1:8000", std::nullopt},
      {"[::1]8000", std::nullopt},
      {"[::1]", std::nullopt},
      {"[127.0.0.1]:80", std::nullopt},
      {"[::1:8000", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<ServeAddress> parsed = ParseServeAddress(c.text);
    // Presence must agree before the fields are compared; SCOPED_TRACE names the row.
    ASSERT_EQ(c.address.has_value(), parsed.has_value());
    if (!parsed) continue;
    EXPECT_EQ(c.address->host, parsed->host);
    EXPECT_EQ(c.address->port, parsed->port);
  }
}

// Only numeric forms count: "localhost" and "" are not loopback, nor are "::", "::2" and
// 128.0.0.1.
TEST(ServeAddressTest, LoopbackAddresses) {
  for (const char* host : {"127.0.0.1", "127.1.2.3", "127.255.255.255", "::1"}) {
    EXPECT_TRUE(IsLoopbackAddress(host)) << host;
  }
  for (const char* host : {"0.0.0.0", "128.0.0.1", "10.0.0.1", "::", "::2", "localhost", ""}) {
    EXPECT_FALSE(IsLoopbackAddress(host)) << host;
  }
}

// Loopback and ::1 servers accept all three loopback names; a LAN address accepts only itself; the
// wildcard accepts loopback names and any written-out address. Every row needs the exact port, and
// names that merely start or end like a good one are refused.
TEST(ServeAddressTest, HostHeaderMustNameTheServer) {
  const ServeAddress loopback{"127.0.0.1", 8123};
  const ServeAddress ipv6{"::1", 8123};
  const ServeAddress lan{"192.168.1.20", 8123};
  const ServeAddress wildcard{"0.0.0.0", 8123};
  const struct {
    // References to the four ServeAddress objects above, which outlive the array.
    const ServeAddress& bound;
    std::string_view host;
    bool served;
  } cases[] = {
      {loopback, "127.0.0.1:8123", true},
      {loopback, "localhost:8123", true},
      {loopback, "LOCALHOST:8123", true},
      {loopback, "[::1]:8123", true},
      {loopback, "127.0.0.1", false},
      {loopback, "localhost", false},
      {loopback, "127.0.0.1:8124", false},
      {loopback, "127.0.0.1:80123", false},
      {loopback, "attacker.example:8123", false},
      {loopback, "localhost.attacker.example:8123", false},
      {loopback, "127.0.0.1:8123.attacker.example", false},
      {loopback, "", false},
      {loopback, " 127.0.0.1:8123", false},
      {ipv6, "[::1]:8123", true},
      {ipv6, "localhost:8123", true},
      {ipv6, "::1:8123", false},
      {lan, "192.168.1.20:8123", true},
      {lan, "localhost:8123", false},
      {lan, "127.0.0.1:8123", false},
      {lan, "192.168.1.21:8123", false},
      {wildcard, "0.0.0.0:8123", true},
      {wildcard, "localhost:8123", true},
      {wildcard, "127.0.0.1:8123", true},
      {wildcard, "attacker.example:8123", false},
      // Another machine reaches the album by this machine's address, which no rebinding gives.
      {wildcard, "192.168.1.20:8123", true},
      {wildcard, "[fe80::1]:8123", true},
      {wildcard, "192.168.1.20:8124", false},
      {wildcard, "192.168.1.20", false},
      {wildcard, "192.168.1.256:8123", false},
      {wildcard, "1.2.3.4.attacker.example:8123", false},
      {wildcard, "fe80::1:8123", false},
  };
  for (const auto& c : cases) {
    // A failure shows the header and the bound address as AddressText writes it, "[::1]:8123" for
    // the IPv6 row.
    EXPECT_EQ(c.served, IsServedHost(c.host, c.bound)) << c.host << " to " << AddressText(c.bound);
  }
}

}  // namespace
}  // namespace vellumix

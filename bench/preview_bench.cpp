// SPDX-License-Identifier: GPL-2.0-or-later
// The live preview as its user meets it: vellumix-cli --watch --serve on an album of real photos,
// timed from the moment a file is saved to the moment the browser is told to reload (the event on
// the server's stream), and the server under the load of many browsers at once.
//
//   preview_bench --photos N --work DIR [--results FILE]
//
// The album is made of photo-like JPEGs of 800x600 made here, a few dozen distinct ones
// hard-linked under N names: what a save costs depends on how many photos there are, not on their
// pixels, and 20,000 copies of camera-size photos would fill the disk before the first build ends.
//
// Rows: a template saved, to the reload of the page a browser shows and to the end of the build
// that rewrites every page (median and slowest of 20 saves, each after the last one's build); 10
// saves in quick succession, each while the last one's build still writes its pages; a photo
// added (median of 5), and 2,000 requests from 50 connections on loopback (median and 99th
// percentile, and errors). The table is appended to FILE as Markdown.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "photo_like.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSaves = 20;
constexpr int kQuickSaves = 10;
constexpr int kAdds = 5;
constexpr int kConnections = 50;
constexpr int kRequestsEach = 40;  // 2,000 in all
constexpr int kDistinct = 40;      // photos made, linked in turn under the album's names
constexpr int kWidth = 800;
constexpr int kHeight = 600;

struct Options {
  int photos = 200;
  fs::path work;
  fs::path results;
  std::string cli = VELLUMIX_CLI;
};

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "preview_bench: %s\n", message.c_str());
  std::exit(1);
}

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) Fail("cannot write " + path.string());
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto last = static_cast<double>(values.size() - 1);
  const size_t at = std::min(values.size() - 1, static_cast<size_t>(std::lround(p * last)));
  return values[at];
}

int Connect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool SendAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// vellumix-cli --watch --serve, started in the album's folder; its standard error tells the port.
class Watcher {
 public:
  Watcher(const Options& options, const fs::path& folder) {
    int err_pipe[2];
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) Fail("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::chdir(folder.c_str());
      ::dup2(err_pipe[1], STDERR_FILENO);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      ::setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
      ::execl(options.cli.c_str(), options.cli.c_str(), "--watch", "--serve", "127.0.0.1:0",
              "album.prj", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(err_pipe[1]);
    err_ = err_pipe[0];
    std::string text;
    char buffer[512];
    while (text.find("http://127.0.0.1:") == std::string::npos ||
           text.find('\n', text.find("http://127.0.0.1:")) == std::string::npos) {
      const ssize_t n = ::read(err_, buffer, sizeof buffer);
      if (n <= 0) Fail("vellumix-cli said no address: " + text);
      text.append(buffer, static_cast<size_t>(n));
    }
    port_ = std::atoi(text.c_str() + text.find("http://127.0.0.1:") + 17);
  }
  ~Watcher() {
    ::kill(pid_, SIGINT);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ::close(err_);
  }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int err_ = -1;
  int port_ = 0;
};

// A browser's event stream: counts the builds announced.
class EventStream {
 public:
  // The stream of a browser that shows `page` (a path such as "/pages/p00000.htm"), as the
  // reload script opens it.
  // A stream with no page is told at the end of each build.
  EventStream(int port, const std::string& page) : fd_(Connect(port)) {
    std::string query = page.empty() ? "" : "?page=";
    for (const char c : page) query += c == '/' ? std::string("%2F") : std::string(1, c);
    if (fd_ < 0 || !SendAll(fd_, "GET /.vellumix/events" + query + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                     std::to_string(port) + "\r\n\r\n")) {
      Fail("cannot open the event stream");
    }
  }
  ~EventStream() { ::close(fd_); }
  // Forgets what has come so far: an announcement of a build before the one being timed.
  void Drain() {
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0) break;
      char buffer[4096];
      if (::recv(fd_, buffer, sizeof buffer, 0) <= 0) break;
    }
    text_.clear();
  }

  // Waits for the next "event: build"; false after `limit`.
  bool NextBuild(std::chrono::seconds limit) {
    const auto end = Clock::now() + limit;
    for (;;) {
      if (const size_t at = text_.find("event: build"); at != std::string::npos) {
        text_.erase(0, at + 12);
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      text_.append(buffer, static_cast<size_t>(n));
    }
  }

 private:
  int fd_;
  std::string text_;
};

// `kConnections` connections of `kRequestsEach` requests each, over keep-alive, of the album's
// pages in turn: every latency, and how many failed.
struct Load {
  std::vector<double> latencies;
  int errors = 0;
  double seconds = 0;
};

Load LoadTest(int port, const std::vector<std::string>& paths) {
  Load load;
  std::mutex mutex;
  std::vector<std::thread> threads;
  threads.reserve(kConnections);
  const auto start = Clock::now();
  for (int c = 0; c < kConnections; ++c) {
    threads.emplace_back([&, c] {
      std::vector<double> mine;
      int errors = 0;
      int fd = Connect(port);
      for (int r = 0; r < kRequestsEach; ++r) {
        const std::string& path = paths[static_cast<size_t>(c * kRequestsEach + r) % paths.size()];
        const auto begun = Clock::now();
        const std::string request =
            "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
        if (fd < 0 || !SendAll(fd, request)) {
          ++errors;
          if (fd >= 0) ::close(fd);
          fd = Connect(port);
          continue;
        }
        // The headers, then Content-Length bytes of body.
        std::string text;
        char buffer[16384];
        size_t body_at = std::string::npos;
        size_t length = 0;
        bool ok = false;
        for (;;) {
          const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
          if (n <= 0) break;
          text.append(buffer, static_cast<size_t>(n));
          if (body_at == std::string::npos) {
            const size_t end = text.find("\r\n\r\n");
            if (end == std::string::npos) continue;
            body_at = end + 4;
            std::string lower = text.substr(0, end);
            std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
            const size_t field = lower.find("content-length:");
            if (field == std::string::npos) break;
            length = std::strtoul(lower.c_str() + field + 15, nullptr, 10);
            ok = text.starts_with("HTTP/1.1 200");
          }
          if (text.size() >= body_at + length) break;
        }
        if (!ok || body_at == std::string::npos || text.size() < body_at + length) {
          ++errors;
          ::close(fd);
          fd = Connect(port);
          continue;
        }
        mine.push_back(Milliseconds(Clock::now() - begun));
      }
      if (fd >= 0) ::close(fd);
      std::lock_guard lock(mutex);
      load.latencies.insert(load.latencies.end(), mine.begin(), mine.end());
      load.errors += errors;
    });
  }
  for (std::thread& thread : threads) thread.join();
  load.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return load;
}

int Main(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--photos")
      options.photos = std::atoi(argv[i + 1]);
    else if (arg == "--work")
      options.work = argv[i + 1];
    else if (arg == "--results")
      options.results = argv[i + 1];
    else
      Fail("unknown option " + arg);
  }
  if (options.work.empty() || options.photos < 2) {
    Fail("usage: preview_bench --photos N --work DIR [--results FILE]");
  }
  const fs::path folder = options.work / "preview";
  fs::remove_all(folder);
  fs::create_directories(folder / "photos");
  fs::create_directories(folder / "made");
  std::printf("preview: making %d photos of %dx%d...\n", kDistinct, kWidth, kHeight);
  for (int i = 0; i < kDistinct; ++i) {
    const fs::path made = folder / "made" / (std::to_string(i) + ".jpg");
    vellumix::bench::WritePhotoLike(made, kWidth, kHeight, false, static_cast<unsigned>(i));
    // Taken an hour ago: a photo changed within the last seconds is made again by the next build,
    // as it may still be changing, and the first photo added would be timed with all of them.
    fs::last_write_time(made, fs::file_time_type::clock::now() - std::chrono::hours(1));
  }
  for (int i = 0; i < options.photos; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "p%05d.jpg", i);
    fs::create_hard_link(folder / "made" / (std::to_string(i % kDistinct) + ".jpg"),
                         folder / "photos" / name);
  }
  WriteFile(folder / "album.prj",
            "[InOut]\nImgSrcDir=photos/\nOutputDir=album/\nSubDirName=pages\nImgDirName=images\n"
            "[Thumbnail]\nWidth=240\nHeight=240\nPercent=0\nQuality=80\nColumn=4\n"
            "[Template]\nIndexPage=index.tpl\nImagePage=image.tpl\n");
  WriteFile(folder / "index.tpl",
            "<html><body><table>\n<!--THUMBNAIL-->\n<td><a href=\"$HREF$\"><img src=\"$SRC$\" "
            "width=\"$WIDTH$\" height=\"$HEIGHT$\"></a></td>\n<!--THUMBNAIL-->\n</table></body>"
            "</html>\n");
  const auto image_template = [](int version) {
    return "<html><body><!-- version " + std::to_string(version) +
           " --><img src=\"$IMG_SRC$\" width=\"$IMG_WIDTH$\" height=\"$IMG_HEIGHT$\">"
           "<a href=\"$PREV_PAGE$\">prev</a> <a href=\"$NEXT_PAGE$\">next</a> "
           "<a href=\"$INDEX_PAGE$\">index</a></body></html>\n";
  };
  WriteFile(folder / "image.tpl", image_template(0));

  std::printf("preview: first build of %d photos...\n", options.photos);
  Watcher watcher(options, folder);
  // The first build: its end is known once the index page is served.
  {
    const auto end = Clock::now() + std::chrono::minutes(10);
    while (!fs::exists(folder / "album/index.htm")) {
      if (Clock::now() > end) Fail("the first build did not end");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // A browser on the first photo's page: a template save reloads it as soon as it is written.
  EventStream events(watcher.port(), "/pages/p00000.htm");
  // And one told when the build has ended: each save comes after the last one's build, so that
  // each is timed on its own.
  EventStream ends(watcher.port(), "");
  // The index page appears before the build has finished; a save made now would come during it.
  std::this_thread::sleep_for(std::chrono::seconds(2));

  std::vector<double> saves;
  std::vector<double> builds;
  for (int i = 1; i <= kSaves; ++i) {
    events.Drain();
    ends.Drain();
    const auto begun = Clock::now();
    WriteFile(folder / "image.tpl", image_template(i));
    if (!events.NextBuild(std::chrono::seconds(30))) Fail("no reload after a template save");
    saves.push_back(Milliseconds(Clock::now() - begun));
    if (!ends.NextBuild(std::chrono::seconds(120))) Fail("the build after a save did not end");
    builds.push_back(Milliseconds(Clock::now() - begun));
    std::printf("  template saved: shown page %.0f ms, every page %.0f ms\n", saves.back(),
                builds.back());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  // Saves in quick succession, each 300 ms after the last one's page reloaded, while that save's
  // build still writes the other pages: a build of the pages alone gives way to the next save.
  std::vector<double> quick;
  for (int i = 1; i <= kQuickSaves; ++i) {
    events.Drain();
    const auto begun = Clock::now();
    WriteFile(folder / "image.tpl", image_template(kSaves + i));
    if (!events.NextBuild(std::chrono::seconds(30))) Fail("no reload after a quick save");
    quick.push_back(Milliseconds(Clock::now() - begun));
    std::printf("  template saved again at once: shown page %.0f ms\n", quick.back());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  // The last save's build has ended once its last page and then the index have its template.
  {
    char last[32];
    std::snprintf(last, sizeof last, "p%05d.htm", options.photos - 1);
    const std::string version = "version " + std::to_string(kSaves + kQuickSaves) + " ";
    const auto end = Clock::now() + std::chrono::seconds(120);
    while (ReadFile(folder / "album" / "pages" / last).find(version) == std::string::npos) {
      if (Clock::now() > end) Fail("the last quick save's build did not end");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }

  std::vector<double> adds;
  for (int i = 0; i < kAdds; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "q%05d.jpg", i);
    // A photo of its own, taken an hour ago, moved in as an import does: a hard link would share
    // its inode with photos already in the album and change their times too.
    const fs::path incoming = folder / name;
    vellumix::bench::WritePhotoLike(incoming, kWidth, kHeight, false,
                                    static_cast<unsigned>(kDistinct + i));
    fs::last_write_time(incoming, fs::file_time_type::clock::now() - std::chrono::hours(1));
    events.Drain();
    ends.Drain();
    const auto begun = Clock::now();
    fs::rename(incoming, folder / "photos" / name);
    if (!events.NextBuild(std::chrono::seconds(60))) Fail("no reload after a photo added");
    adds.push_back(Milliseconds(Clock::now() - begun));
    if (!ends.NextBuild(std::chrono::seconds(120))) Fail("the build after a photo did not end");
    std::printf("  photo added: %.0f ms\n", adds.back());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }

  std::vector<std::string> paths = {"/index.htm"};
  for (int i = 0; i < options.photos; i += std::max(1, options.photos / 50)) {
    char name[48];
    std::snprintf(name, sizeof name, "/pages/p%05d.htm", i);
    paths.push_back(name);
  }
  const Load load = LoadTest(watcher.port(), paths);

  std::ostringstream md;
  md << "\nLive preview (vellumix-cli --watch --serve), " << options.photos << " photos of "
     << kWidth << "x" << kHeight << ":\n\n"
     << "| measured | median ms | slowest / p99 ms | note |\n|---|--:|--:|---|\n";
  char line[256];
  std::snprintf(line, sizeof line, "| template saved → reload of the page shown | %.0f | %.0f | %d saves |\n",
                Percentile(saves, 0.5), Percentile(saves, 1.0), kSaves);
  md << line;
  std::snprintf(line, sizeof line,
                "| template saved → every page rewritten | %.0f | %.0f | the same saves |\n",
                Percentile(builds, 0.5), Percentile(builds, 1.0));
  md << line;
  std::snprintf(line, sizeof line,
                "| template saved while the last save's pages are written → reload of the page "
                "shown | %.0f | %.0f | %d saves, 300 ms after each reload |\n",
                Percentile(quick, 0.5), Percentile(quick, 1.0), kQuickSaves);
  md << line;
  std::snprintf(line, sizeof line, "| photo added → reload event | %.0f | %.0f | %d photos |\n",
                Percentile(adds, 0.5), Percentile(adds, 1.0), kAdds);
  md << line;
  std::snprintf(line, sizeof line,
                "| GET, %d connections × %d requests | %.2f | %.2f (p99) | %d errors, %.0f "
                "requests/s |\n",
                kConnections, kRequestsEach, Percentile(load.latencies, 0.5),
                Percentile(load.latencies, 0.99), load.errors,
                static_cast<double>(load.latencies.size()) / load.seconds);
  md << line;
  std::printf("%s", md.str().c_str());
  if (!options.results.empty()) {
    std::ofstream out(options.results, std::ios::app);
    out << md.str();
  }
  fs::remove_all(folder);
  return load.errors == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { return Main(argc, argv); }

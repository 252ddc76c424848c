// SPDX-License-Identifier: GPL-2.0-or-later
// Times whole build runs on generated photos: N photos (default 200) of 2560x1600 copied,
// thumbnailed at 160x120, quality 90, and paged into an album in a temporary folder, on three
// corpora: baseline photos only, progressive ones only, and the two mixed (one photo in four
// progressive, at random places). Then an HTML-only run over the baseline album.
//
//   build_run_bench [--photos=N] [--size=WxH] [--rounds=R] [--threads=T]
//                   [--corpus=baseline|progressive|mixed|all|folder] [--photos-from=FOLDER]
//
// --photos-from takes the JPEG files found under FOLDER (real photos, such as a distribution's
// wallpapers), repeated under new names up to N, as one more corpus, or as the only one with
// --corpus=folder.
//
// Each run is a process of its own (this program started again), so that its page faults, CPU
// time and peak resident size are its own, and its output folder is removed before it starts.
// Per corpus the median of R rounds (default 3) is printed: wall time and per photo, CPU time
// (user + system) and its ratio to the wall time, minor page faults per photo, peak resident
// memory, and the share of the image workers' time they spent blocked (held back by the prefetch
// window, the gate of large decodes or the disk), which unlike the wall time holds on a machine
// busy with other work. The photos are made once, a few distinct pictures under new names: the
// decoder does the same work for every copy.
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "builder/build_run.h"
#include "photo_like.h"
#include "platform/code_page.h"
#include "platform/memory_reuse.h"

namespace vellumix {
namespace {

namespace fs = std::filesystem;

constexpr int kDistinctPictures = 4;  // of each kind

// The files of the distinct pictures, baseline [0] and progressive [1], made when first needed.
using Pictures = fs::path[2][kDistinctPictures];

struct Options {
  int photos = 200;
  int width = 2560;
  int height = 1600;
  int rounds = 3;
  int threads = 0;  // 0: the program's default
  std::string corpus = "all";
  std::string photos_from;  // a folder of real photos, or ""
};

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Whether photo `i` of a corpus is progressive: in the mixed one, one in four, scattered.
bool IsProgressive(const std::string& corpus, int i) {
  if (corpus == "baseline") return false;
  if (corpus == "progressive") return true;
  const uint32_t hash = static_cast<uint32_t>(i) * 2654435761u;
  return (hash >> 24) % 4 == 0;
}

// What one run measured about itself.
struct RunStats {
  double wall = 0;      // seconds
  double cpu = 0;       // seconds, user and system, all threads
  double faults = 0;    // minor page faults during the run
  double peak_mib = 0;  // peak resident size of the whole process
  double blocked = 0;   // share of the workers' time neither on a CPU nor waiting for one
};

// Watches the threads of this process other than the main one (the image workers) through the
// scheduler's statistics, for the time they spent blocked: alive, yet neither running nor ready
// to run, such as a worker held back by the prefetch window. Unlike the wall time, that share
// hardly depends on what else the machine is doing. Sampled every 2 ms; a thread's first and
// last milliseconds may be missed.
class BlockedTime {
 public:
  BlockedTime() : main_(getpid()), watcher_([this] { Watch(); }) {}
  ~BlockedTime() { Stop(); }

  // Stops watching; returns the blocked share of the threads' lives.
  double Stop() {
    if (watcher_.joinable()) {
      done_ = true;
      watcher_.join();
    }
    double blocked = 0;
    double alive = 0;
    for (const auto& [tid, seen] : seen_) {
      const double life = seen.last - seen.first;
      blocked += std::max(0.0, life - static_cast<double>(seen.run + seen.wait) / 1e9);
      alive += life;
    }
    return alive > 0 ? blocked / alive : 0;
  }

 private:
  struct Seen {
    double first = -1;
    double last = 0;
    long long run = 0;   // ns on a CPU
    long long wait = 0;  // ns ready to run, waiting for a CPU
  };

  static double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  void Watch() {
    const pid_t self = gettid();
    while (!done_) {
      DIR* tasks = opendir("/proc/self/task");
      while (const dirent* entry = tasks != nullptr ? readdir(tasks) : nullptr) {
        const int tid = std::atoi(entry->d_name);
        if (tid <= 0 || tid == main_ || tid == self) continue;
        const std::string path = "/proc/self/task/" + std::to_string(tid) + "/schedstat";
        std::FILE* file = std::fopen(path.c_str(), "r");
        if (file == nullptr) continue;  // ended meanwhile
        long long run = 0;
        long long wait = 0;
        if (std::fscanf(file, "%lld %lld", &run, &wait) == 2) {
          Seen& seen = seen_[tid];
          const double now = Now();
          if (seen.first < 0) seen.first = now;
          seen.last = now;
          seen.run = run;
          seen.wait = wait;
        }
        std::fclose(file);
      }
      if (tasks != nullptr) closedir(tasks);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  const pid_t main_;
  std::atomic<bool> done_{false};
  std::map<int, Seen> seen_;  // only the watcher touches it until it is joined
  std::thread watcher_;
};

double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// The child: one run of `project`, its numbers on standard output.
int RunChild(const std::string& project, bool html_only, int threads) {
  SetUpCodePage();
  SetUpMemoryReuse();
  RunSwitches switches;
  switches.HtmlOnly = html_only;
  SilentLog log;
  RunOptions options;
  if (threads > 0) options.threads = static_cast<size_t>(threads);
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  BlockedTime blocked;
  const auto start = std::chrono::steady_clock::now();
  const RunResult result = RunProject(project, switches, log, options);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  const double blocked_share = blocked.Stop();
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  if (result.end == RunEnd::kAborted) {
    std::fprintf(stderr, "run aborted: %s\n", result.message.c_str());
    return 1;
  }
  const double cpu = Seconds(after.ru_utime) + Seconds(after.ru_stime) - Seconds(before.ru_utime) -
                     Seconds(before.ru_stime);
  std::printf("%.6f %.6f %ld %ld %.6f\n", took.count(), cpu, after.ru_minflt - before.ru_minflt,
              after.ru_maxrss, blocked_share);
  return 0;
}

RunStats RunInChild(const fs::path& project, const fs::path& output, bool html_only, int threads) {
  if (!html_only) fs::remove_all(output);
  static const fs::path self = fs::read_symlink("/proc/self/exe");
  const std::string command = "'" + self.string() + "' --run '" + project.string() + "'" +
                              (html_only ? " --html-only" : "") +
                              " --threads=" + std::to_string(threads);
  std::FILE* child = popen(command.c_str(), "r");
  RunStats stats;
  long faults = 0;
  long peak_kib = 0;
  if (child == nullptr ||
      std::fscanf(child, "%lf %lf %ld %ld %lf", &stats.wall, &stats.cpu, &faults, &peak_kib,
                  &stats.blocked) != 5 ||
      pclose(child) != 0) {
    std::fprintf(stderr, "the run in a child process failed\n");
    std::exit(1);
  }
  stats.faults = static_cast<double>(faults);
  stats.peak_mib = static_cast<double>(peak_kib) / 1024;
  return stats;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void PrintRow(const char* name, const std::vector<RunStats>& runs, int photos) {
  std::vector<double> wall, cpu, ratio, faults, peak, blocked;
  for (const RunStats& run : runs) {
    wall.push_back(run.wall);
    cpu.push_back(run.cpu);
    ratio.push_back(run.cpu / run.wall);
    faults.push_back(run.faults / photos);
    peak.push_back(run.peak_mib);
    blocked.push_back(100 * run.blocked);
  }
  std::printf("%-12s %8.3f %9.2f %8.3f %8.2f %12.1f %9.1f %9.1f\n", name, Median(wall),
              1000 * Median(wall) / photos, Median(cpu), Median(ratio), Median(faults),
              Median(peak), Median(blocked));
  std::fflush(stdout);
}

// The album of `corpus` under `root`: its photos, templates and project. Returns the project.
fs::path MakeAlbum(const fs::path& root, const std::string& corpus, const Options& options,
                   Pictures& pictures) {
  const fs::path dir = root / corpus;
  fs::create_directories(dir / "src");
  std::vector<fs::path> found;
  if (corpus == "folder") {
    for (const auto& entry : fs::recursive_directory_iterator(options.photos_from)) {
      std::string ext = entry.path().extension().string();
      for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (entry.is_regular_file() && (ext == ".jpg" || ext == ".jpeg")) {
        found.push_back(entry.path());
      }
    }
    if (found.empty()) {
      std::fprintf(stderr, "no JPEG files under %s\n", options.photos_from.c_str());
      std::exit(1);
    }
    std::sort(found.begin(), found.end());
  }
  for (int i = 0; i < options.photos; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "p%05d.jpg", i);
    if (!found.empty()) {
      fs::copy_file(found[static_cast<size_t>(i) % found.size()], dir / "src" / name);
      continue;
    }
    const bool progressive = IsProgressive(corpus, i);
    fs::path& picture = pictures[progressive][i % kDistinctPictures];
    if (picture.empty()) {
      picture = root / ("picture-" + std::to_string(progressive) + "-" +
                        std::to_string(i % kDistinctPictures) + ".jpg");
      bench::WritePhotoLike(picture, options.width, options.height, progressive,
                            static_cast<unsigned>(i % kDistinctPictures));
    }
    fs::copy_file(picture, dir / "src" / name);
  }
  Write(dir / "index.htm",
        "<table>\n<!--THUMBNAIL-->\n<td><a href=\"$HREF$\"><img src=\"$SRC$\"></a></td>\n"
        "<!--THUMBNAIL-->\n</table>\n");
  Write(dir / "image.htm", "<img src=\"$IMG_SRC$\">\n<a href=\"$NEXT_PAGE$\">next</a>\n");
  Write(dir / "p.prj", "[InOut]\nImgSrcDir=" + (dir / "src").string() +
                           "\nOutputDir=" + (dir / "out").string() +
                           "\n[Thumbnail]\nWidth=160\nHeight=120\nQuality=90\n"
                           "[Template]\nIndexPage=index.htm\nImagePage=image.htm\n");
  return dir / "p.prj";
}

bool Flag(std::string_view arg, std::string_view name, std::string_view& value) {
  if (arg.substr(0, name.size()) != name) return false;
  value = arg.substr(name.size());
  return true;
}

int Usage() {
  std::fputs(
      "usage: build_run_bench [--photos=N] [--size=WxH] [--rounds=R] [--threads=T]\n"
      "                       [--corpus=baseline|progressive|mixed|all|folder] "
      "[--photos-from=FOLDER]\n",
      stderr);
  return 64;
}

int Main(int argc, char** argv) {
  Options options;
  std::string child_project;
  bool child_html_only = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::string_view value;
    if (arg == "--run" && i + 1 < argc) {
      child_project = argv[++i];
    } else if (arg == "--html-only") {
      child_html_only = true;
    } else if (Flag(arg, "--photos=", value)) {
      options.photos = std::atoi(value.data());
    } else if (Flag(arg, "--size=", value)) {
      if (std::sscanf(value.data(), "%dx%d", &options.width, &options.height) != 2) return Usage();
    } else if (Flag(arg, "--rounds=", value)) {
      options.rounds = std::atoi(value.data());
    } else if (Flag(arg, "--threads=", value)) {
      options.threads = std::atoi(value.data());
    } else if (Flag(arg, "--photos-from=", value)) {
      options.photos_from = value;
    } else if (Flag(arg, "--corpus=", value)) {
      options.corpus = value;
    } else {
      return Usage();
    }
  }
  if (!child_project.empty()) return RunChild(child_project, child_html_only, options.threads);
  if (options.photos < 1 || options.rounds < 1 || options.width < 1 || options.height < 1) {
    return Usage();
  }
  std::vector<std::string> corpora = {options.corpus};
  if (options.corpus == "all") corpora = {"baseline", "progressive", "mixed"};
  if (!options.photos_from.empty() && options.corpus != "folder") corpora.push_back("folder");
  for (const std::string& corpus : corpora) {
    const bool known = corpus == "baseline" || corpus == "progressive" || corpus == "mixed" ||
                       (corpus == "folder" && !options.photos_from.empty());
    if (!known) return Usage();
  }

  const fs::path root = fs::temp_directory_path() / ("vellumix-bench-" + std::to_string(getpid()));
  // A cache the runs may keep belongs to this benchmark alone, and goes with it.
  setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
  std::printf("making %d photos for each corpus (generated ones of %dx%d)...\n", options.photos,
              options.width, options.height);
  Pictures pictures;
  std::vector<fs::path> projects;
  projects.reserve(corpora.size());
  for (const std::string& corpus : corpora) {
    projects.push_back(MakeAlbum(root, corpus, options, pictures));
  }

  std::printf("%d rounds, median of each column; CPU = user + system of all threads\n",
              options.rounds);
  std::printf("%-12s %8s %9s %8s %8s %12s %9s %9s\n", "corpus", "wall s", "ms/photo", "CPU s",
              "CPU/wall", "faults/photo", "peak MiB", "blocked %");
  for (size_t c = 0; c < corpora.size(); ++c) {
    std::vector<RunStats> runs;
    runs.reserve(static_cast<size_t>(options.rounds));
    for (int r = 0; r < options.rounds; ++r) {
      runs.push_back(
          RunInChild(projects[c], projects[c].parent_path() / "out", false, options.threads));
    }
    PrintRow(corpora[c].c_str(), runs, options.photos);
  }
  std::vector<RunStats> html_runs;
  html_runs.reserve(static_cast<size_t>(options.rounds));
  for (int r = 0; r < options.rounds; ++r) {
    html_runs.push_back(
        RunInChild(projects[0], projects[0].parent_path() / "out", true, options.threads));
  }
  PrintRow("HTML-only", html_runs, options.photos);
  fs::remove_all(root);
  return 0;
}

}  // namespace
}  // namespace vellumix

int main(int argc, char** argv) { return vellumix::Main(argc, argv); }

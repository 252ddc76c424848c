// SPDX-License-Identifier: GPL-2.0-or-later
// Peak memory of whole runs on the photos and settings that ask most of it: a 48-megapixel
// baseline photo and a progressive one at Percent=100 and in a 20000 x 20000 filled box, and
// hostile files (progressive headers claiming 18000 x 18000, a header claiming 65000 x 65000, a
// file of 2,000 scans, a 1 GiB file named .jpg). Each album is made by vellumix-cli in a process
// of its own, whose peak resident size (wait4) and time are reported.
//
//   memory_bench [FOLDER [CLI]]
//
// FOLDER holds the sources and albums while it runs (default: a new folder under the system's
// temporary folder); CLI is the vellumix-cli to measure (default: the one built beside this).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "photo_like.h"
#include "testing/test_jpeg.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 8000;  // 48 megapixels
constexpr int kHeight = 6000;

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct Source {
  std::string name;  // in the photo folder
  fs::path from;     // hard-linked there, so that large files are made once
};

struct Scenario {
  const char* name;
  std::vector<Source> sources;
  std::string thumbnail;  // the project's [Thumbnail] keys, one a line
};

struct Outcome {
  int status = -1;
  double seconds = 0;
  long peak_kib = 0;
  std::string error;  // the first line of standard error
};

// Runs `cli` on `project` in `folder` and reaps it with its resource use.
Outcome RunCli(const std::string& cli, const fs::path& folder, const std::string& project) {
  const fs::path err_path = folder / "cli.stderr";
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    std::exit(1);
  }
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(127);
    const int out = open("/dev/null", O_WRONLY);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0) _exit(127);
    dup2(out, 1);
    dup2(err, 2);
    execl(cli.c_str(), cli.c_str(), project.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  Outcome outcome;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) {
    std::perror("wait4");
    std::exit(1);
  }
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.peak_kib = usage.ru_maxrss;
  std::ifstream err(err_path);
  std::getline(err, outcome.error);
  return outcome;
}

Outcome RunScenario(const std::string& cli, const fs::path& root, const Scenario& scenario,
                    int index) {
  const fs::path folder = root / ("run" + std::to_string(index));
  fs::remove_all(folder);
  fs::create_directories(folder / "photos");
  for (const Source& source : scenario.sources) {
    fs::create_hard_link(source.from, folder / "photos" / source.name);
  }
  WriteBytes(folder / "index.tpl", "<!--THUMBNAIL-->\n$WIDTH$x$HEIGHT$\n<!--THUMBNAIL-->\n");
  WriteBytes(folder / "album.prj", "[InOut]\nImgSrcDir=photos/\nOutputDir=album/\n[Thumbnail]\n" +
                                       scenario.thumbnail + "\n[Template]\nIndexPage=index.tpl\n");
  Outcome outcome = RunCli(cli, folder, "album.prj");
  fs::remove_all(folder);  // the copies of the large files go at once
  return outcome;
}

int Main(int argc, char** argv) {
  const fs::path root =
      argc > 1 ? fs::path(argv[1])
               : fs::temp_directory_path() / ("vellumix-memory-bench-" + std::to_string(getpid()));
  const std::string cli = argc > 2 ? argv[2] : VELLUMIX_CLI;
  fs::create_directories(root / "sources");
  const fs::path sources = root / "sources";
  using vellumix::testing::MakeTestJpeg;
  using vellumix::testing::Sampling;
  using vellumix::testing::WithClaimedSize;
  using vellumix::testing::WithRepeatedLastScan;

  std::printf("making the sources in %s ...\n", root.c_str());
  std::fflush(stdout);
  vellumix::bench::WritePhotoLike(sources / "baseline.jpg", kWidth, kHeight, false);
  vellumix::bench::WritePhotoLike(sources / "progressive.jpg", kWidth, kHeight, true);
  const std::string tiny_progressive = MakeTestJpeg(16, 16, {Sampling::k420, true, 75});
  WriteBytes(sources / "claims-18000.jpg", WithClaimedSize(tiny_progressive, 18000, 18000));
  WriteBytes(sources / "claims-65000.jpg",
             WithClaimedSize(MakeTestJpeg(16, 16, {Sampling::k420, false, 75}), 65000, 65000));
  // About 50 KB: a tiny progressive picture whose last scan (luma only) is repeated up to 2,000
  // scans, each of them a pass over the 750,000 luma blocks of the 8000 x 6000 it claims.
  WriteBytes(sources / "scans-2000.jpg",
             WithClaimedSize(WithRepeatedLastScan(tiny_progressive, 1990), 8000, 6000));
  {
    // A real picture followed by padding up to 1 GiB, which decoders never read.
    WriteBytes(sources / "one-gib.jpg", MakeTestJpeg(640, 480));
    fs::resize_file(sources / "one-gib.jpg", std::uintmax_t{1} << 30);
  }
  for (const char* name : {"baseline.jpg", "progressive.jpg", "claims-18000.jpg",
                           "claims-65000.jpg", "scans-2000.jpg", "one-gib.jpg"}) {
    std::printf("  %-18s %12ju bytes\n", name,
                static_cast<uintmax_t>(fs::file_size(sources / name)));
  }

  const auto one = [&](const char* file) { return std::vector<Source>{{file, sources / file}}; };
  const auto copies = [&](const char* file, int count) {
    std::vector<Source> list;
    list.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
      list.push_back({"p" + std::to_string(i) + ".jpg", sources / file});
    return list;
  };
  const std::string box = "Width=20000\nHeight=20000\nFillSpace=1";
  const std::vector<Scenario> scenarios = {
      {"48 MP baseline, 160x120 box", one("baseline.jpg"), "Width=160\nHeight=120"},
      {"48 MP baseline, Percent=100", one("baseline.jpg"), "Percent=100"},
      {"48 MP baseline, 20000 box FillSpace", one("baseline.jpg"), box},
      {"48 MP progressive, 160x120 box", one("progressive.jpg"), "Width=160\nHeight=120"},
      {"48 MP progressive, Percent=100", one("progressive.jpg"), "Percent=100"},
      {"48 MP progressive, 20000 box FillSpace", one("progressive.jpg"), box},
      {"4 x 48 MP progressive, 160x120 box", copies("progressive.jpg", 4), "Width=160\nHeight=120"},
      {"2 x progressive claiming 18000x18000", copies("claims-18000.jpg", 2), "Percent=10"},
      {"claims 65000x65000, Percent=50", one("claims-65000.jpg"), "Percent=50"},
      {"2,000 scans", one("scans-2000.jpg"), "Width=160\nHeight=120"},
      {"1 GiB file named .jpg", one("one-gib.jpg"), "Width=160\nHeight=120"},
  };

  std::printf(
      "\n%s with %u worker threads; progressive 48 MP at 4:2:0 buffers %.0f MiB "
      "of coefficients\n\n",
      cli.c_str(), std::max(1u, std::thread::hardware_concurrency()),
      (kWidth / 8.0) * (kHeight / 8.0) * 1.5 * 128 / (1 << 20));
  std::printf("%-40s %6s %10s %9s  %s\n", "scenario", "exit", "peak RSS", "time", "stderr");
  int index = 0;
  for (const Scenario& scenario : scenarios) {
    const Outcome outcome = RunScenario(cli, root, scenario, index++);
    std::printf("%-40s %6d %6.1f MiB %7.2f s  %s\n", scenario.name, outcome.status,
                static_cast<double>(outcome.peak_kib) / 1024.0, outcome.seconds,
                outcome.error.c_str());
    std::fflush(stdout);
  }
  fs::remove_all(root);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return Main(argc, argv); }

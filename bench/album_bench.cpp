// SPDX-License-Identifier: GPL-2.0-or-later
// Times whole albums side by side: vellumix-cli's first run, its re-runs and its HTML-only run,
// the floor (decode_floor: every photo read and decoded on all cores, and nothing else), and two
// other thumbnailers, vipsthumbnail and ImageMagick's mogrify, making 160 x 120 thumbnails at
// quality 90 from the same photos; and what photo metadata costs: ordering by capture date, a
// third corpus of the same photos carrying a camera's full EXIF (written here with Exiv2), and
// web-size copies (CopySize=2560) beside vipsthumbnail making the same. Every run is a child
// process of its own, reaped with wait4 for its CPU time and peak resident size. The runs take
// turns within each round, so that a machine busy with other work slows them alike, and each
// figure is the median of the rounds.
//
//   album_bench [--photos N] [--rounds R] [--packages DIR] [--work DIR] [--results FILE]
//               [--cli PATH] [--floor PATH]
//
// The corpus is the JPEG photos (2 to 8 megapixels, previews left out) found under DIR, where
// the make target extracts two Debian wallpaper packages, repeated under new names up to N
// photos (default 200): the baseline ones alone, and in a second, mixed corpus together with
// the progressive ones. Without any there, photo-like pictures are generated instead, and the
// output says so. The Markdown table goes to FILE (default: bench-results.md in the work folder).
#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <exiv2/exiv2.hpp>

#include "photo_like.h"

namespace {

namespace fs = std::filesystem;

constexpr int kBoxWidth = 160;
constexpr int kBoxHeight = 120;
constexpr int kQuality = 90;
constexpr int64_t kMinPixels = 2'000'000;  // photos of desktop and downsized camera sizes
constexpr int64_t kMaxPixels = 8'000'000;
// Above this many photos only vellumix-cli's runs on the baseline corpus are timed: the others
// would take hours, and the camera corpus a copy of every photo, while what a large album shows
// is how vellumix-cli's time and memory grow with it.
constexpr int kAllRowsUpTo = 5000;
// What a run of vellumix-cli must stay within, whatever the number of photos: its peak resident
// size; and, from kRerunTargetPhotos photos on, where the fixed costs of a run no longer count,
// the time a photo of an unchanged re-run.
constexpr double kPeakTargetMib = 64;
constexpr double kRerunTargetMs = 0.1;
constexpr int kRerunTargetPhotos = 20000;

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "album_bench: %s\n", message.c_str());
  std::exit(1);
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) Fail("cannot write " + path.string());
}

// ---------------------------------------------------------------------------------------------
// The corpus.

struct JpegInfo {
  int width = 0;
  int height = 0;
  bool progressive = false;
};

// The frame header of a JPEG file, found by walking its marker segments up to the first frame
// marker; nothing when the file is not a JPEG or has none.
std::optional<JpegInfo> ReadJpegInfo(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::array<unsigned char, 4> head{};
  if (!in.read(reinterpret_cast<char*>(head.data()), 2) || head[0] != 0xFF || head[1] != 0xD8) {
    return std::nullopt;
  }
  for (;;) {
    if (!in.read(reinterpret_cast<char*>(head.data()), 4) || head[0] != 0xFF) return std::nullopt;
    const int marker = head[1];
    const int length = head[2] << 8 | head[3];
    if (length < 2) return std::nullopt;
    // SOF0 to SOF15 without DHT (C4), JPG (C8) and DAC (CC).
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      std::array<unsigned char, 5> frame{};
      if (!in.read(reinterpret_cast<char*>(frame.data()), 5)) return std::nullopt;
      JpegInfo info;
      info.height = frame[1] << 8 | frame[2];
      info.width = frame[3] << 8 | frame[4];
      info.progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
      return info;
    }
    in.seekg(length - 2, std::ios::cur);
  }
}

struct Corpus {
  std::string name;                // the folder's name in the work folder
  std::vector<fs::path> sources;   // the distinct photos, repeated in turn
  int progressive = 0;             // how many of `sources` are progressive
  fs::path folder;                 // the photos, p0001.jpg ... once Fill() has run
  std::vector<std::string> files;  // their names

  // Puts `count` photos into `folder`, each the next source in turn under a new name: a hard
  // link where the file system allows, so that 2,000 photos take no more disk than the sources.
  void Fill(const fs::path& work, int count) {
    folder = work / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    files.clear();
    for (int i = 0; i < count; ++i) {
      char file[32];
      std::snprintf(file, sizeof file, "p%04d.jpg", i + 1);
      const fs::path& source = sources[static_cast<size_t>(i) % sources.size()];
      std::error_code error;
      fs::create_hard_link(source, folder / file, error);
      if (error) fs::copy_file(source, folder / file);
      files.emplace_back(file);
    }
  }
};

struct Corpora {
  Corpus baseline{"photos-baseline", {}, 0, {}, {}};
  Corpus mixed{"photos-mixed", {}, 0, {}, {}};
  Corpus camera{"photos-camera", {}, 0, {}, {}};  // the baseline ones with a camera's metadata
  std::string origin;  // one sentence on where the photos come from
};

Corpora FindPhotos(const fs::path& packages) {
  Corpora corpora;
  std::vector<std::pair<fs::path, JpegInfo>> found;
  std::error_code error;
  if (!packages.empty() && fs::is_directory(packages, error)) {
    for (const auto& entry : fs::recursive_directory_iterator(packages, error)) {
      // The packages link other sizes of a wallpaper to its one picture: each file counts once.
      if (entry.is_symlink() || !entry.is_regular_file()) continue;
      // The packages' small previews of each wallpaper are not photos.
      if (entry.path().filename().string().starts_with("screenshot")) continue;
      const std::optional<JpegInfo> info = ReadJpegInfo(entry.path());
      if (!info) continue;
      const int64_t pixels = static_cast<int64_t>(info->width) * info->height;
      if (pixels < kMinPixels || pixels > kMaxPixels) continue;
      found.emplace_back(entry.path(), *info);
    }
  }
  // The same order on every machine.
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [path, info] : found) {
    if (!info.progressive) corpora.baseline.sources.push_back(path);
    corpora.mixed.sources.push_back(path);
    if (info.progressive) ++corpora.mixed.progressive;
  }
  return corpora;
}

// Photo-like pictures of a wallpaper's size, made once and kept in the work folder.
Corpora GeneratePhotos(const fs::path& work) {
  constexpr int kBaseline = 12;
  constexpr int kProgressive = 3;
  const fs::path folder = work / "generated";
  fs::create_directories(folder);
  Corpora corpora;
  for (int i = 0; i < kBaseline + kProgressive; ++i) {
    const bool progressive = i % 5 == 4;  // mixed in, as a camera folder would have them
    const fs::path path = folder / ("g" + std::to_string(i) + (progressive ? "p" : "b") + ".jpg");
    if (!fs::exists(path)) {
      vellumix::bench::WritePhotoLike(path, 2560, 1600, progressive, static_cast<unsigned>(i));
    }
    if (!progressive) corpora.baseline.sources.push_back(path);
    corpora.mixed.sources.push_back(path);
    if (progressive) ++corpora.mixed.progressive;
  }
  return corpora;
}

// Writes what a camera and a photo manager put into a photo, with Exiv2: a full EXIF block with
// its GPS part, an XMP title and description and an IPTC caption. The capture dates run against
// the file names, so that ordering by date has work to do.
void AddCameraMetadata(const fs::path& path, int serial) {
  std::unique_ptr<Exiv2::Image> image = Exiv2::ImageFactory::open(path.string());
  image->readMetadata();
  Exiv2::ExifData& exif = image->exifData();
  exif["Exif.Image.Make"] = "Canon";
  exif["Exif.Image.Model"] = "Canon EOS R6";
  exif["Exif.Image.Orientation"] = uint16_t{1};
  exif["Exif.Image.Software"] = "Firmware Version 1.8.1";
  exif["Exif.Image.Artist"] = "A. Photographer";
  exif["Exif.Image.Copyright"] = "A. Photographer";
  const int minutes = 100000 - serial;
  char taken[32];
  std::snprintf(taken, sizeof taken, "2024:%02d:%02d %02d:%02d:00", 1 + minutes / 40320 % 12,
                1 + minutes / 1440 % 28, minutes / 60 % 24, minutes % 60);
  exif["Exif.Photo.DateTimeOriginal"] = taken;
  exif["Exif.Photo.DateTimeDigitized"] = exif["Exif.Photo.DateTimeOriginal"].toString();
  exif["Exif.Photo.OffsetTimeOriginal"] = "+09:00";
  exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
  exif["Exif.Photo.FNumber"] = Exiv2::URational(56, 10);
  exif["Exif.Photo.ISOSpeedRatings"] = uint16_t{400};
  exif["Exif.Photo.FocalLength"] = Exiv2::URational(50, 1);
  exif["Exif.Photo.FocalLengthIn35mmFilm"] = uint16_t{50};
  exif["Exif.Photo.LensModel"] = "RF24-105mm F4 L IS USM";
  exif["Exif.Photo.ExposureProgram"] = uint16_t{3};
  exif["Exif.Photo.MeteringMode"] = uint16_t{5};
  exif["Exif.Photo.Flash"] = uint16_t{16};
  exif["Exif.Photo.WhiteBalance"] = uint16_t{0};
  exif["Exif.Photo.ColorSpace"] = uint16_t{1};
  exif["Exif.GPSInfo.GPSVersionID"] = "2 3 0 0";
  exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
  exif["Exif.GPSInfo.GPSLatitude"] = "35/1 39/1 2910/100";
  exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
  exif["Exif.GPSInfo.GPSLongitude"] = "139/1 44/1 2880/100";
  Exiv2::XmpData& xmp = image->xmpData();
  xmp["Xmp.dc.title"] = "lang=\"x-default\" Photo " + std::to_string(serial);
  xmp["Xmp.dc.description"] = "lang=\"x-default\" A caption of a few words for photo " +
                              std::to_string(serial);
  image->iptcData()["Iptc.Application2.Caption"] = "A caption of a few words";
  image->writeMetadata();
}

// ---------------------------------------------------------------------------------------------
// Running children.

struct Command {
  std::vector<std::string> argv;
  fs::path folder;  // the current folder it runs in
};

struct Sample {
  double wall = 0;      // seconds, from the first start to the last exit
  double cpu = 0;       // seconds of user and system time, all processes together
  double peak_mib = 0;  // the largest peak resident size of any one process
  int processes = 0;
  int status = 0;     // the first non-zero exit status, -1 for a signal
  std::string error;  // the first line of that process's standard error
};

double Seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// Starts every command at once and waits for all of them.
Sample Run(const std::vector<Command>& commands, const fs::path& logs) {
  Sample sample;
  sample.processes = static_cast<int>(commands.size());
  std::vector<pid_t> pids;
  malloc_trim(0);  // the children start with a copy of what this process holds
  const auto start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < commands.size(); ++i) {
    const std::string err_path = (logs / ("stderr" + std::to_string(i))).string();
    std::vector<char*> argv;
    for (const std::string& arg : commands[i].argv) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) Fail(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
      // A process's peak resident size survives exec, and a forked child starts with its
      // parent's: reset it to what the child holds now, a copy of the benchmark's current
      // (trimmed) pages, so that the peak measured is the command's own.
      const int refs = open("/proc/self/clear_refs", O_WRONLY);
      if (refs >= 0) {
        if (write(refs, "5", 1) != 1) _exit(127);
        close(refs);
      }
      if (chdir(commands[i].folder.c_str()) != 0) _exit(127);
      const int out = open("/dev/null", O_WRONLY);
      const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || err < 0) _exit(127);
      dup2(out, 1);
      dup2(err, 2);
      execvp(argv[0], argv.data());
      std::fprintf(stderr, "%s: %s\n", argv[0], std::strerror(errno));
      _exit(127);
    }
    pids.push_back(pid);
  }
  for (size_t i = 0; i < pids.size(); ++i) {
    int status = 0;
    rusage usage{};
    if (wait4(pids[i], &status, 0, &usage) != pids[i]) Fail("wait4 failed");
    sample.cpu += Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    sample.peak_mib = std::max(sample.peak_mib, static_cast<double>(usage.ru_maxrss) / 1024.0);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code != 0 && sample.status == 0) {
      sample.status = code;
      std::istringstream err(ReadFile(logs / ("stderr" + std::to_string(i))));
      std::getline(err, sample.error);
    }
  }
  sample.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return sample;
}

// The file names split into `parts` runs of consecutive names, for one process per core.
std::vector<std::vector<std::string>> Split(const std::vector<std::string>& files, int parts) {
  std::vector<std::vector<std::string>> chunks(static_cast<size_t>(parts));
  for (size_t i = 0; i < files.size(); ++i) {
    chunks[i * static_cast<size_t>(parts) / files.size()].push_back(files[i]);
  }
  std::erase_if(chunks, [](const auto& chunk) { return chunk.empty(); });
  return chunks;
}

size_t CountFiles(const fs::path& folder) {
  size_t count = 0;
  for (const auto& entry : fs::directory_iterator(folder)) count += entry.is_regular_file();
  return count;
}

// FNV-1a over every file's relative path and bytes, in path order.
uint64_t HashTree(const fs::path& folder) {
  std::vector<fs::path> paths;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  uint64_t hash = 14695981039346656037u;
  const auto add = [&hash](const std::string& bytes) {
    for (const char c : bytes) {
      hash ^= static_cast<unsigned char>(c);
      hash *= 1099511628211u;
    }
  };
  for (const fs::path& path : paths) {
    add(fs::relative(path, folder).string());
    add(ReadFile(path));
  }
  return hash;
}

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (!dir.empty() && access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// The machine.

int CoresAvailable() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return 1;
}

std::string CpuModel() {
  std::istringstream lines(ReadFile("/proc/cpuinfo"));
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("model name")) {
      const size_t colon = line.find(':');
      if (colon != std::string::npos) return line.substr(line.find_first_not_of(' ', colon + 1));
    }
  }
  return "unknown CPU";
}

double LoadAverage() {
  double load = 0;
  return getloadavg(&load, 1) == 1 ? load : -1;
}

std::string Format(const char* format, auto... values) {
  char text[512];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

// ---------------------------------------------------------------------------------------------
// The runs.

struct Options {
  int photos = 200;
  int rounds = 5;
  fs::path packages;
  fs::path work;
  fs::path results;
  std::string cli = VELLUMIX_CLI;
  std::string floor = VELLUMIX_DECODE_FLOOR;
};

struct Row {
  std::string name;
  const Corpus* corpus;
  std::function<void()> prepare;  // untimed, before each run
  std::function<std::vector<Command>()> commands;
  std::vector<Sample> samples;
  std::string unavailable;  // why the row has no figures
  std::function<void()> finish = [] {};  // untimed, after each run
  bool left_out = false;                 // not run at this number of photos, nor listed
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Figures {
  double wall = 0;
  double cpu = 0;
  double peak_mib = 0;
  double fastest = 0;  // the least disturbed round's wall time
  int processes = 0;
};

Figures Summarize(const Row& row) {
  Figures figures;
  std::vector<double> walls;
  std::vector<double> cpus;
  std::vector<double> peaks;
  for (const Sample& sample : row.samples) {
    walls.push_back(sample.wall);
    cpus.push_back(sample.cpu);
    peaks.push_back(sample.peak_mib);
  }
  figures.wall = Median(walls);
  figures.cpu = Median(cpus);
  figures.peak_mib = Median(peaks);
  figures.fastest = *std::min_element(walls.begin(), walls.end());
  figures.processes = row.samples.front().processes;
  return figures;
}

// `in_out` holds further lines of section InOut, each ending in "\n".
std::string ProjectText(const std::string& photos, const std::string& album, int quality,
                        bool smooth, const std::string& in_out = "") {
  return "[InOut]\nImgSrcDir=" + photos + "/\nOutputDir=" + album + "/\n" + in_out +
         "[Thumbnail]\nWidth=" + std::to_string(kBoxWidth) +
         "\nHeight=" + std::to_string(kBoxHeight) +
         "\nPercent=0\nQuality=" + std::to_string(quality) + "\n" + (smooth ? "Smooth=1\n" : "") +
         "[Template]\nIndexPage=index.tpl\nImagePage=image.tpl\n";
}

int Main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) Fail("usage: see the head of bench/album_bench.cpp");
    const std::string value = argv[++i];
    if (arg == "--photos") {
      options.photos = std::max(1, std::atoi(value.c_str()));
    } else if (arg == "--rounds") {
      options.rounds = std::max(1, std::atoi(value.c_str()));
    } else if (arg == "--packages") {
      options.packages = value;
    } else if (arg == "--work") {
      options.work = value;
    } else if (arg == "--results") {
      options.results = value;
    } else if (arg == "--cli") {
      options.cli = value;
    } else if (arg == "--floor") {
      options.floor = value;
    } else {
      Fail("unknown option " + arg);
    }
  }
  if (options.work.empty()) options.work = fs::temp_directory_path() / "vellumix-album-bench";
  options.work = fs::absolute(options.work);
  fs::create_directories(options.work / "logs");
  if (options.results.empty()) options.results = options.work / "bench-results.md";
  options.cli = fs::absolute(options.cli).string();
  options.floor = fs::absolute(options.floor).string();
  const fs::path& work = options.work;
  const fs::path logs = work / "logs";

  // Children inherit these. vellumix-cli keeps its records of earlier runs in the work folder,
  // not in the user's cache; the other thumbnailers get one thread each, as they run as one
  // process per core.
  setenv("XDG_CACHE_HOME", (work / "cache").c_str(), 1);
  setenv("VIPS_CONCURRENCY", "1", 1);
  setenv("MAGICK_THREAD_LIMIT", "1", 1);
  setenv("OMP_NUM_THREADS", "1", 1);

  Corpora corpora = FindPhotos(options.packages);
  if (corpora.baseline.sources.empty()) {
    std::printf(
        "\n*** NO REAL PHOTOS: the wallpaper packages could not be had (nothing under \"%s\"). "
        "***\n*** The figures below are for GENERATED photo-like pictures, not for photos. ***\n\n",
        options.packages.c_str());
    corpora = GeneratePhotos(work);
    corpora.origin = Format(
        "**generated** photo-like pictures (the wallpaper packages could not be had): %zu "
        "baseline ones of 2560×1600, and %d progressive ones in the mixed corpus",
        corpora.baseline.sources.size(), corpora.mixed.progressive);
  } else {
    corpora.origin = Format(
        "the %zu baseline JPEG photos of 2 to 8 megapixels in Debian's mate-backgrounds and "
        "plasma-workspace-wallpapers packages; the mixed corpus adds their %d progressive ones",
        corpora.baseline.sources.size(), corpora.mixed.progressive);
  }
  const bool all_rows = options.photos <= kAllRowsUpTo;
  if (!all_rows) {
    // Only the baseline photos are used: the sentence on the corpora names no other.
    corpora.origin = corpora.origin.substr(0, corpora.origin.find("; the mixed corpus"));
  }
  corpora.baseline.Fill(work, options.photos);
  if (all_rows) {
    corpora.mixed.Fill(work, options.photos);
    // The camera corpus's photos are copies of their own, each tagged once.
    corpora.camera.sources = corpora.baseline.sources;
    corpora.camera.Fill(work, options.photos);
  }
  for (size_t i = 0; i < corpora.camera.files.size(); ++i) {
    const fs::path file = corpora.camera.folder / corpora.camera.files[i];
    const fs::path copy = file.string() + ".copy";
    fs::copy_file(file, copy);
    fs::rename(copy, file);  // no longer a link to the shared source
    AddCameraMetadata(file, static_cast<int>(i) + 1);
  }
  const int count = options.photos;
  const int mixed_progressive = static_cast<int>(std::count_if(
      corpora.mixed.files.begin(), corpora.mixed.files.end(),
      [&](const auto& f) { return ReadJpegInfo(corpora.mixed.folder / f)->progressive; }));

  WriteFile(work / "index.tpl",
            "<html><body><table>\n<!--THUMBNAIL-->\n"
            "<td><a href=\"$HREF$\"><img src=\"$SRC$\" width=\"$WIDTH$\" "
            "height=\"$HEIGHT$\"></a></td>\n<!--THUMBNAIL-->\n</table></body></html>\n");
  WriteFile(work / "image.tpl",
            "<html><body><img src=\"$IMG_SRC$\">\n<a href=\"$PREV_PAGE$\">previous</a> "
            "<a href=\"$NEXT_PAGE$\">next</a></body></html>\n");

  // A first run starts from nothing: an empty output folder, and --full so that no record of
  // an earlier run is used. A vellumix-cli without --full rejects it as a usage error (64);
  // the empty output folder alone then makes the first run a full one.
  const bool has_full = Run({{{options.cli, "--full", "--help"}, work}}, logs).status == 0;
  const auto cli_full = [&](const std::string& project) {
    std::vector<std::string> args{options.cli};
    if (has_full) args.emplace_back("--full");
    args.push_back(project);
    return std::vector<Command>{{args, work}};
  };
  const auto cli = [&](std::vector<std::string> args) {
    args.insert(args.begin(), options.cli);
    return std::vector<Command>{{std::move(args), work}};
  };
  const auto write_project = [&](const char* project, const Corpus& corpus, const char* album,
                                 int quality, bool smooth, const std::string& in_out = "") {
    WriteFile(work / project, ProjectText(corpus.name, album, quality, smooth, in_out));
  };
  const auto floor = [&](const Corpus& corpus, bool rows) {
    std::vector<std::string> args{options.floor};
    if (rows) {
      args.emplace_back("--rows");
      args.push_back(std::to_string(kBoxWidth) + "x" + std::to_string(kBoxHeight));
    }
    args.insert(args.end(), corpus.files.begin(), corpus.files.end());
    return std::vector<Command>{{args, corpus.folder}};
  };
  const int cores = CoresAvailable();
  const auto per_core =
      [&](const Corpus& corpus,
          const std::function<std::vector<std::string>(std::vector<std::string>)>& make) {
        std::vector<Command> commands;
        for (std::vector<std::string>& chunk : Split(corpus.files, cores)) {
          commands.push_back({make(std::move(chunk)), corpus.folder});
        }
        return commands;
      };
  const std::string box = std::to_string(kBoxWidth) + "x" + std::to_string(kBoxHeight);
  const Corpus& base = corpora.baseline;
  const Corpus& mixed = corpora.mixed;
  const Corpus& camera = corpora.camera;

  std::vector<Row> rows;
  const auto add = [&rows](std::string name, const Corpus& corpus, std::function<void()> prepare,
                           std::function<std::vector<Command>()> commands) {
    rows.push_back({std::move(name), &corpus, std::move(prepare), std::move(commands), {}, {}});
    return rows.size() - 1;
  };
  const auto nothing = [] {};
  const auto empty_folder = [&](const char* folder) {
    fs::remove_all(work / folder);
    fs::create_directories(work / folder);
  };
  add("decode floor, every row", base, nothing, [&] { return floor(base, false); });
  const size_t floor_row =
      add("decode floor, sampled rows", base, nothing, [&] { return floor(base, true); });
  const size_t first_run = add(
      "vellumix-cli, first run", base,
      [&] {
        write_project("base.prj", base, "album", kQuality, false);
        fs::remove_all(work / "album");
      },
      [&] { return cli_full("base.prj"); });
  add("vellumix-cli, re-run, nothing changed", base, nothing, [&] { return cli({"base.prj"}); });
  add(
      "vellumix-cli, re-run, Quality changed", base,
      [&] { write_project("base.prj", base, "album", kQuality - 1, false); },
      [&] { return cli({"base.prj"}); });
  add("vellumix-cli, HTML-only re-run (-H)", base, nothing, [&] {
    return cli({"-H", "base.prj"});
  });
  // One photo more, after the others by name: its copy, thumbnail and page are made, and every
  // other page is checked against what it would be now (the last one's changes). It goes again
  // once timed, so the runs after this one see the album's own photos.
  const fs::path added = base.folder / "p_added.jpg";
  const size_t one_added_row = add(
      "vellumix-cli, re-run, one photo added", base,
      [&] {
        fs::remove(added);
        fs::create_hard_link(base.sources.front(), added);
      },
      [&] { return cli({"base.prj"}); });
  rows[one_added_row].finish = [&] { fs::remove(added); };
  const size_t smooth_row = add(
      "vellumix-cli, first run, Smooth=1", base,
      [&] {
        write_project("base.prj", base, "album", kQuality, true);
        fs::remove_all(work / "album");
      },
      [&] { return cli_full("base.prj"); });
  const size_t vips_row = add(
      "vipsthumbnail", base, [&] { empty_folder("out-vips"); },
      [&] {
        const std::string out =
            (work / "out-vips" / "%s.jpg").string() + "[Q=" + std::to_string(kQuality) + "]";
        return per_core(base, [&](std::vector<std::string> files) {
          files.insert(files.begin(), {"vipsthumbnail", "--size", box, "-o", out});
          return files;
        });
      });
  const size_t magick_row = add(
      "ImageMagick mogrify -thumbnail", base, [&] { empty_folder("out-magick"); },
      [&] {
        return per_core(base, [&](std::vector<std::string> files) {
          files.insert(files.begin(), {"mogrify", "-path", (work / "out-magick").string(),
                                       "-thumbnail", box, "-quality", std::to_string(kQuality)});
          return files;
        });
      });
  add(
      "vellumix-cli, first run, SortBy=date", base,
      [&] {
        write_project("base.prj", base, "album", kQuality, false, "SortBy=date\n");
        fs::remove_all(work / "album");
      },
      [&] { return cli_full("base.prj"); });
  const size_t copy_size_row = add(
      "vellumix-cli, first run, CopySize=2560", base,
      [&] {
        write_project("base.prj", base, "album", kQuality, false,
                      "CopySize=2560\nCopyQuality=" + std::to_string(kQuality) + "\n");
        fs::remove_all(work / "album");
      },
      [&] { return cli_full("base.prj"); });
  const size_t vips_copy_row = add(
      "vipsthumbnail --size 2560", base, [&] { empty_folder("out-vips"); },
      [&] {
        const std::string out =
            (work / "out-vips" / "%s.jpg").string() + "[Q=" + std::to_string(kQuality) + "]";
        return per_core(base, [&](std::vector<std::string> files) {
          files.insert(files.begin(), {"vipsthumbnail", "--size", "2560x2560>", "-o", out});
          return files;
        });
      });
  add(
      "camera: vellumix-cli, first run", camera,
      [&] {
        write_project("camera.prj", camera, "album-camera", kQuality, false);
        fs::remove_all(work / "album-camera");
      },
      [&] { return cli_full("camera.prj"); });
  add("camera: vellumix-cli, re-run, nothing changed", camera, nothing,
      [&] { return cli({"camera.prj"}); });
  add(
      "camera: vellumix-cli, first run, SortBy=date", camera,
      [&] {
        write_project("camera.prj", camera, "album-camera", kQuality, false, "SortBy=date\n");
        fs::remove_all(work / "album-camera");
      },
      [&] { return cli_full("camera.prj"); });
  const size_t mixed_floor_row =
      add("mixed: decode floor, sampled rows", mixed, nothing, [&] { return floor(mixed, true); });
  add(
      "mixed: vellumix-cli, first run", mixed,
      [&] {
        write_project("mixed.prj", mixed, "album-mixed", kQuality, false);
        fs::remove_all(work / "album-mixed");
      },
      [&] { return cli_full("mixed.prj"); });
  if (!OnPath("vipsthumbnail")) {
    rows[vips_row].unavailable = "vipsthumbnail is not installed";
    rows[vips_copy_row].unavailable = rows[vips_row].unavailable;
  }
  if (!OnPath("mogrify")) rows[magick_row].unavailable = "mogrify is not installed";
  if (!all_rows) {
    for (Row& row : rows) {
      const bool kept = row.corpus == &base && row.name.starts_with("vellumix-cli") &&
                        row.name.find("Quality") == std::string::npos &&
                        row.name.find("first run,") == std::string::npos;
      if (!kept) row.left_out = true;
    }
  }

  const double load_before = LoadAverage();
  std::printf("%d photos a corpus (%s); mixed corpus: %d of them progressive\n", count,
              corpora.origin.c_str(), mixed_progressive);
  std::printf("%d cores, %s; box %s, quality %d; one warm-up round, then %d rounds\n", cores,
              CpuModel().c_str(), box.c_str(), kQuality, options.rounds);
  if (!has_full)
    std::printf(
        "note: this vellumix-cli has no --full; first runs start from an empty output folder\n");
  std::fflush(stdout);

  uint64_t default_album = 0;
  for (int round = 0; round <= options.rounds; ++round) {
    std::printf(round == 0 ? "warm-up round" : " %d", round);
    std::fflush(stdout);
    for (size_t r = 0; r < rows.size(); ++r) {
      Row& row = rows[r];
      if (!row.unavailable.empty() || row.left_out) continue;
      row.prepare();
      const Sample sample = Run(row.commands(), logs);
      row.finish();
      if (sample.status != 0) {
        row.unavailable = Format("exit status %d: %s", sample.status, sample.error.c_str());
        continue;
      }
      if (round == 0) {
        // What was made is checked once, outside the timing.
        if (r == first_run) default_album = HashTree(work / "album");
        if (r == smooth_row && HashTree(work / "album") == default_album) {
          row.unavailable = "n/a: this vellumix-cli makes the same album with Smooth=1";
        }
        if ((r == vips_row || r == vips_copy_row || r == magick_row) &&
            CountFiles(work / (r == vips_row ? "out-vips" : "out-magick")) !=
                static_cast<size_t>(count)) {
          row.unavailable = "it did not make a thumbnail of every photo";
        }
        continue;
      }
      row.samples.push_back(sample);
    }
  }
  std::printf("\n\n");
  const double load_after = LoadAverage();

  // The table, printed and written as Markdown.
  const auto figures_of = [&](size_t r) -> std::optional<Figures> {
    if (!rows[r].unavailable.empty() || rows[r].samples.empty()) return std::nullopt;
    return Summarize(rows[r]);
  };
  const std::optional<Figures> floor_base = figures_of(floor_row);
  const std::optional<Figures> floor_mixed = figures_of(mixed_floor_row);
  const std::optional<Figures> vips = figures_of(vips_row);
  const std::optional<Figures> magick = figures_of(magick_row);
  std::ostringstream md;
  time_t now = std::time(nullptr);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
  md << "Measured " << date << " on " << cores << " cores (" << CpuModel() << "), load average "
     << Format("%.2f", load_before) << " before and " << Format("%.2f", load_after) << " after. "
     << count << " photos a corpus: " << corpora.origin;
  if (all_rows) {
    md << " (" << mixed_progressive << " of the mixed corpus's " << count << " photos)";
  } else {
    md << "; above " << kAllRowsUpTo << " photos only vellumix-cli's runs on the baseline photos";
  }
  md << ". Box " << box << ", quality " << kQuality << "; median of " << options.rounds
     << " rounds after a warm-up round. Targets: peak RSS under " << Format("%.0f", kPeakTargetMib)
     << " MiB for every vellumix-cli run, and an unchanged "
     << "re-run under " << Format("%.1f", kRerunTargetMs) << " ms a photo from "
     << kRerunTargetPhotos << " photos on.\n\n";
  // Ratios are of wall time, and in brackets of CPU time, which other work on a busy machine
  // disturbs less. "× floor" is how much longer than the floor a run takes; "vs" how many times
  // faster than that thumbnailer it is.
  const std::vector<std::string> heads = {
      "run",          "ms a photo", "fastest ms",       "wall s",     "CPU s",  "CPU / wall",
      "peak RSS MiB", "× floor",    "vs vipsthumbnail", "vs mogrify", "targets"};
  const std::vector<int> widths = {40, 10, 10, 8, 8, 10, 20, 15, 16, 16, 30};
  const auto print = [&](const std::vector<std::string>& cells) {
    std::string line;
    md << "|";
    for (size_t c = 0; c < cells.size(); ++c) {
      // The console's columns count characters, not the UTF-8 bytes that follow a first one.
      const auto shown = static_cast<size_t>(std::count_if(
          cells[c].begin(), cells[c].end(), [](char b) { return (b & 0xC0) != 0x80; }));
      const size_t width = static_cast<size_t>(widths[c]);
      if (c == 0) line += cells[c] + std::string(width > shown ? width - shown : 1, ' ');
      if (c > 0) line += std::string(width > shown ? width - shown : 1, ' ') + cells[c];
      md << " " << cells[c] << " |";
    }
    std::printf("%s\n", line.c_str());
    md << "\n";
  };
  // Which targets a run of vellumix-cli missed, by how much; "met" when none.
  const auto targets = [&](const Row& row, const Figures& f) -> std::string {
    if (!row.name.starts_with("vellumix-cli") &&
        row.name.find(": vellumix-cli") == std::string::npos)
      return "–";
    std::string missed;
    if (f.peak_mib >= kPeakTargetMib) {
      missed += Format("missed: peak %.1f MiB ≥ %.0f", f.peak_mib, kPeakTargetMib);
    }
    if (row.name == "vellumix-cli, re-run, nothing changed" && count >= kRerunTargetPhotos &&
        1000 * f.wall / count >= kRerunTargetMs) {
      missed += std::string(missed.empty() ? "missed: " : "; ") +
                Format("%.2f ms a photo ≥ %.1f", 1000 * f.wall / count, kRerunTargetMs);
    }
    return missed.empty() ? "met" : missed;
  };
  print(heads);
  md << "|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|---|\n";
  for (size_t r = 0; r < rows.size(); ++r) {
    const Row& row = rows[r];
    if (row.left_out) continue;
    const std::optional<Figures> f = figures_of(r);
    if (!f) {
      std::vector<std::string> cells(heads.size());
      cells[0] = row.name;
      cells[1] = row.unavailable.empty() ? "no figures" : row.unavailable;
      std::printf("%-40s %s\n", cells[0].c_str(), cells[1].c_str());
      md << "| " << cells[0] << " | " << cells[1] << " | | | | | | | | | |\n";
      continue;
    }
    // The mixed and camera corpora have photos of their own; vipsthumbnail's row of web-size
    // copies is set against the run that makes them.
    const bool is_mixed = row.corpus != &base;
    const bool web_size = r == copy_size_row || r == vips_copy_row;
    const auto ratio = [&](const std::optional<Figures>& to, bool slower) {
      if (!to) return std::string("–");
      return slower ? Format("%.2f× (%.2f×)", f->wall / to->wall, f->cpu / to->cpu)
                    : Format("%.2f× (%.2f×)", to->wall / f->wall, to->cpu / f->cpu);
    };
    const std::string peak = f->processes > 1
                                 ? Format("%.1f (%d processes)", f->peak_mib, f->processes)
                                 : Format("%.1f", f->peak_mib);
    print({row.name, Format("%.2f", 1000 * f->wall / count),
           Format("%.2f", 1000 * f->fastest / count), Format("%.3f", f->wall),
           Format("%.3f", f->cpu), Format("%.2f", f->cpu / f->wall), peak,
           ratio(row.corpus == &mixed ? floor_mixed : floor_base, true),
           is_mixed || r == vips_row || r == vips_copy_row ? "–"
           : web_size                                      ? ratio(figures_of(vips_copy_row), false)
                                                           : ratio(vips, false),
           is_mixed || r == magick_row ? "–" : ratio(magick, false), targets(row, *f)});
  }
  // What the runs made takes gigabytes at 2,000 photos; only the generated sources are kept.
  for (const char* made : {"album", "album-mixed", "album-camera", "out-vips", "out-magick",
                           "cache", "photos-baseline", "photos-mixed", "photos-camera"}) {
    fs::remove_all(work / made);
  }
  WriteFile(options.results, md.str());
  std::printf("\n%s", md.str().substr(0, md.str().find('\n') + 1).c_str());
  std::printf("written to %s\n", options.results.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return Main(argc, argv); }

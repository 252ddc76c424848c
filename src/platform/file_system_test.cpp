// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/file_system.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "testing/temp_dir.h"

namespace vellumix {
namespace {

using vellumix::testing::TempDir;

class FileSystemTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

// The cases show that IsDirectory follows links ("link" counts, "dangling" does not) and that a
// trailing slash after a plain file makes it neither a file nor a directory.
TEST_F(FileSystemTest, TellsFoldersFromFiles) {
  dir_.MakeDir("folder");
  dir_.WriteFile("file", "x");
  // symlink takes the target first and the new link's name second, so "link" points at "folder".
  ASSERT_EQ(0, symlink(dir_.Path("folder").c_str(), dir_.Path("link").c_str()));
  ASSERT_EQ(0, symlink(dir_.Path("gone").c_str(), dir_.Path("dangling").c_str()));
  const struct {
    const char* name;
    bool directory, file;
  } cases[] = {
      {"folder", true, false}, {"folder/", true, false},  {"link", true, false},
      {"file", false, true},   {"missing", false, false}, {"dangling", false, false},
      {"file/", false, false},
  };
  for (const auto& c : cases) {
    // Streaming c.name into the expectation names the failing row, since every row runs through
    // the same two lines.
    EXPECT_EQ(c.directory, IsDirectory(dir_.Path(c.name))) << c.name;
    EXPECT_EQ(c.file, IsFile(dir_.Path(c.name))) << c.name;
  }
  // An empty path counts as no directory rather than as the current one.
  EXPECT_FALSE(IsDirectory(""));
}

// Only the last component is created, so "out" must exist before "out/img/" can be made; the
// trailing slash is accepted as part of the path.
TEST_F(FileSystemTest, CreateOneDirectoryMakesExactlyOneLevel) {
  EXPECT_TRUE(CreateOneDirectory(dir_.Path("out")));
  EXPECT_TRUE(IsDirectory(dir_.Path("out")));
  EXPECT_TRUE(CreateOneDirectory(dir_.Path("out/img/")));  // folder values end in "/"
  EXPECT_TRUE(IsDirectory(dir_.Path("out/img")));

  // A missing parent makes the call fail, and the parent must not be created on the way.
  EXPECT_FALSE(CreateOneDirectory(dir_.Path("missing/out")));
  EXPECT_FALSE(dir_.Exists("missing"));

  // A plain file, a FIFO and a dangling link all occupy the name without being a folder, so each
  // gives false; the file's bytes must come through untouched.
  dir_.WriteFile("taken", "keep me");
  EXPECT_FALSE(CreateOneDirectory(dir_.Path("taken")));
  EXPECT_EQ("keep me", dir_.ReadFile("taken"));
  ASSERT_EQ(0, mkfifo(dir_.Path("pipe").c_str(), 0600));
  EXPECT_FALSE(CreateOneDirectory(dir_.Path("pipe")));
  ASSERT_EQ(0, symlink(dir_.Path("gone").c_str(), dir_.Path("dangling").c_str()));
  EXPECT_FALSE(CreateOneDirectory(dir_.Path("dangling")));
}

// The creation fails with EEXIST when another run made the folder a moment before: a folder
// there is what was asked for, whoever made it.
TEST_F(FileSystemTest, CreateOneDirectoryAcceptsAFolderThatIsAlreadyThere) {
  dir_.MakeDir("out/img");
  ASSERT_EQ(0, symlink(dir_.Path("out/img").c_str(), dir_.Path("link").c_str()));
  // Every form naming an existing folder succeeds: with or without a trailing slash, one or two
  // levels deep, or through a link.
  for (const char* name : {"out", "out/", "out/img", "link"}) {
    EXPECT_TRUE(CreateOneDirectory(dir_.Path(name))) << name;
  }
}

// Each of the 20 rounds uses a new name, so every round starts with nothing there and all eight
// callers race to create the same folder.
TEST_F(FileSystemTest, CreateOneDirectorySucceedsForEveryOneOfRacingCallers) {
  constexpr int kCallers = 8;
  for (int round = 0; round < 20; ++round) {
    const std::string path = dir_.Path("out" + std::to_string(round));
    // The latch releases the threads only once all kCallers have arrived, so their creation calls
    // overlap as closely as the scheduler allows.
    std::latch start(kCallers);
    // The counter is atomic because the callers increment it concurrently.
    std::atomic<int> succeeded{0};
    std::vector<std::thread> callers;
    callers.reserve(kCallers);
    for (int i = 0; i < kCallers; ++i) {
      callers.emplace_back([&] {
        start.arrive_and_wait();
        if (CreateOneDirectory(path)) ++succeeded;
      });
    }
    // All threads are joined before the count is read; every caller, including those that lost the
    // race and met an existing folder, must report success.
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(kCallers, succeeded.load()) << path;
  }
}

TEST_F(FileSystemTest, ListDirectoryReportsFoldersIncludingLinkedOnes) {
  dir_.WriteFile("d/a.jpg", "");
  dir_.MakeDir("d/sub");
  // The target "sub" is relative, so it resolves against "d" and the link names d/sub.
  ASSERT_EQ(0, symlink("sub", dir_.Path("d/link").c_str()));
  auto entries = ListDirectory(dir_.Path("d"));
  // The listing order is not fixed, so the names are sorted first; the count of three also shows
  // "." and ".." are not reported.
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  ASSERT_EQ(3u, entries.size());
  EXPECT_EQ("a.jpg", entries[0].name);
  EXPECT_FALSE(entries[0].is_directory);
  EXPECT_EQ("link", entries[1].name);
  EXPECT_TRUE(entries[1].is_directory);
  EXPECT_EQ("sub", entries[2].name);
  EXPECT_TRUE(entries[2].is_directory);

  // A missing path and a path to a file both give an empty list instead of an exception.
  EXPECT_TRUE(ListDirectory(dir_.Path("missing")).empty());
  EXPECT_TRUE(ListDirectory(dir_.Path("d/a.jpg")).empty());
}

// The rows fix the mask rules: letters match without regard to case; "*" matches any run,
// including none; "?" matches exactly one character; "*.*" also matches a name with no dot; an
// empty mask matches no non-empty name; brackets are plain characters. In "abcabd" against "*abd",
// the first "ab" is followed by "c", so only the "abd" at offset 3 matches, which needs
// backtracking.
TEST(FileSystem, MatchesMaskWithWildcardsAndWithoutCase) {
  const struct {
    const char* name;
    const char* mask;
    bool matches;
  } cases[] = {
      {"a.jpg", "*.jpg", true},
      {"a.JPG", "*.jpg", true},
      {"b.Jpg", "*.jpg", true},
      {"c.jpeg", "*.jpg", false},
      {"d.jpg.bak", "*.jpg", false},
      {".jpg", "*.jpg", true},
      {"a.b.jpg", "*.jpg", true},
      {"jpg", "*.jpg", false},
      {"noext", "*.*", true},
      {"a.b", "*.*", true},
      {"", "*", true},
      {"x", "", false},
      {"img1.jpg", "img?.jpg", true},
      {"img10.jpg", "img?.jpg", false},
      {"img.jpg", "img?.jpg", false},
      {"abcabd", "*abd", true},
      {"aXbYc", "a*b*c", true},
      {"aXbY", "a*b*c", false},
      {"x.jpg", "*.*jpg", true},
      {"[a].jpg", "[a].jpg", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.matches, MatchesMask(c.name, c.mask)) << c.name << " ~ " << c.mask;
  }
}

TEST_F(FileSystemTest, ReadAndWriteKeepEveryByte) {
  std::string all_bytes;
  // All 256 byte values, NUL included, so any step that stops at a zero byte or translates line
  // ends would change the result.
  for (int i = 0; i < 256; ++i) all_bytes += static_cast<char>(i);
  // The file starts at 1000 bytes, so the 256-byte write must truncate it; a leftover tail would
  // fail both comparisons.
  dir_.WriteFile("f", std::string(1000, 'x'));
  WriteFileBytes(dir_.Path("f"), all_bytes);
  EXPECT_EQ(all_bytes, dir_.ReadFile("f"));
  EXPECT_EQ(all_bytes, ReadFileBytes(dir_.Path("f")));
  // Writing nothing must leave an empty file, not the earlier bytes.
  WriteFileBytes(dir_.Path("f"), "");
  EXPECT_EQ("", ReadFileBytes(dir_.Path("f")));
}

TEST_F(FileSystemTest, ReadAndWriteFailuresNameThePath) {
  dir_.MakeDir("folder");
  const std::string missing = dir_.Path("missing");
  // Failure messages take the form "<path>: <strerror text>", so callers can report them without
  // adding the path.
  EXPECT_THAT([&] { ReadFileBytes(missing); },
              ::testing::ThrowsMessage<Failure>(missing + ": " + std::strerror(ENOENT)));
  EXPECT_THAT(
      [&] { ReadFileBytes(dir_.Path("folder")); },
      ::testing::ThrowsMessage<Failure>(dir_.Path("folder") + ": " + std::strerror(EISDIR)));
  // Neither a pipe without a writer nor an endless device may hold the program forever.
  ASSERT_EQ(0, mkfifo(dir_.Path("pipe").c_str(), 0600));
  // A FIFO without a writer would block an open for reading, and /dev/zero never reaches its end,
  // so both must be refused before any read.
  for (const std::string& special : {dir_.Path("pipe"), std::string("/dev/zero")}) {
    EXPECT_THAT([&] { ReadFileBytes(special); },
                ::testing::ThrowsMessage<Failure>(special + ": not a regular file"));
  }
  // This file inside the folder shows that the failed write below leaves the folder's contents
  // alone.
  dir_.WriteFile("folder/kept", "k");
  EXPECT_THAT([&] { WriteFileBytes(dir_.Path("folder"), "x"); },
              ::testing::ThrowsMessage<Failure>(::testing::StartsWith(dir_.Path("folder") + ": ")));
  EXPECT_THAT([&] { WriteFileBytes(dir_.Path("no/f"), "x"); },
              ::testing::ThrowsMessage<Failure>(::testing::StartsWith(dir_.Path("no/f") + ": ")));
  // A failed write leaves nothing of its own behind and the folder in the way as it was.
  std::vector<std::string> names;
  // After all the failures, the root holds only what the test made: no temporary files, and no
  // "no" folder from the write to "no/f".
  for (const DirEntry& entry : ListDirectory(dir_.Root())) names.push_back(entry.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"folder", "pipe"}), names);
  EXPECT_EQ("k", dir_.ReadFile("folder/kept"));
}

TEST_F(FileSystemTest, ReadFileBytesRefusesWhatIsLargerThanItsBound) {
  dir_.WriteFile("ten", "0123456789");
  dir_.WriteFile("eleven", "0123456789A");
  dir_.WriteFile("empty", "");
  // The bound is inclusive: a 10-byte file passes a bound of 10, an 11-byte file is refused, and
  // an empty file fits even a bound of 0.
  EXPECT_EQ("0123456789", ReadFileBytes(dir_.Path("ten"), 10));
  EXPECT_THAT([&] { ReadFileBytes(dir_.Path("eleven"), 10); },
              ::testing::ThrowsMessage<Failure>(dir_.Path("eleven") + ": larger than 10 bytes"));
  EXPECT_EQ("", ReadFileBytes(dir_.Path("empty"), 0)) << "an empty file fits any bound";
}

TEST_F(FileSystemTest, ReadFileBytesIsNotFooledByASizeOfZero) {
  // /proc files report a size of 0 and still hold bytes: the bound holds while reading too.
  const std::string status = "/proc/self/status";
  // /proc is Linux-specific, so the test is skipped where it is absent.
  if (!IsFile(status)) GTEST_SKIP() << status << " is not available";
  // stat gives this file a size of 0, so a check on the reported size alone would let it through;
  // the refusal has to come from counting the bytes as they are read.
  EXPECT_THAT([&] { ReadFileBytes(status, 16); },
              ::testing::ThrowsMessage<Failure>(status + ": larger than 16 bytes"));
}

// Only a missing entry (including a dangling link) is kMissing; folders, special files, links to
// them, files over the bound and paths through a file are kRefused, each with its message.
TEST_F(FileSystemTest, TryReadFileTellsMissingFromRefused) {
  dir_.WriteFile("f", "bytes");
  dir_.WriteFile("big", std::string((1 << 20) + 1, 'x'));
  dir_.MakeDir("folder");
  dir_.WriteFile("file", "");
  ASSERT_EQ(0, mkfifo(dir_.Path("pipe").c_str(), 0600));
  // The link resolves to the FIFO, so following it must still end in a refusal rather than a
  // blocked open.
  ASSERT_EQ(0, symlink(dir_.Path("pipe").c_str(), dir_.Path("link-to-pipe").c_str()));
  ASSERT_EQ(0, symlink(dir_.Path("gone").c_str(), dir_.Path("dangling").c_str()));
  using Outcome = FileRead::Outcome;
  const struct {
    std::string path;
    Outcome outcome;
    std::string error;
  } cases[] = {
      {dir_.Path("f"), Outcome::kRead, ""},
      {dir_.Path("missing"), Outcome::kMissing,
       dir_.Path("missing") + ": " + std::strerror(ENOENT)},
      {dir_.Path("dangling"), Outcome::kMissing,
       dir_.Path("dangling") + ": " + std::strerror(ENOENT)},
      {dir_.Path("folder"), Outcome::kRefused, dir_.Path("folder") + ": Is a directory"},
      {dir_.Path("pipe"), Outcome::kRefused, dir_.Path("pipe") + ": not a regular file"},
      {dir_.Path("link-to-pipe"), Outcome::kRefused,
       dir_.Path("link-to-pipe") + ": not a regular file"},
      {"/dev/zero", Outcome::kRefused, "/dev/zero: not a regular file"},
      {"/dev/null", Outcome::kRefused, "/dev/null: not a regular file"},
      {dir_.Path("big"), Outcome::kRefused, dir_.Path("big") + ": larger than 1 MiB"},
      {dir_.Path("file/below"), Outcome::kRefused, dir_.Path("file/below") + ": Not a directory"},
  };
  for (const auto& c : cases) {
    const FileRead read = TryReadFile(c.path, 1 << 20);
    EXPECT_EQ(c.outcome, read.outcome) << c.path;
    EXPECT_EQ(c.error, read.error) << c.path;
    // The bytes are empty for every outcome but kRead.
    EXPECT_EQ(c.outcome == Outcome::kRead ? "bytes" : "", read.bytes) << c.path;
  }
}

TEST_F(FileSystemTest, ReadableFileSize) {
  dir_.WriteFile("five", "12345");
  dir_.WriteFile("empty", "");
  dir_.MakeDir("folder");
  // An HTML-only run sizes the copies it finds: a pipe in place of one has no writer and would
  // hold a plain open() forever.
  ASSERT_EQ(0, mkfifo(dir_.Path("pipe").c_str(), 0600));
  // An empty file gives 0, distinct from nullopt, which covers missing paths, folders, FIFOs and
  // devices.
  EXPECT_EQ(5, ReadableFileSize(dir_.Path("five")));
  EXPECT_EQ(0, ReadableFileSize(dir_.Path("empty")));
  for (const std::string& path :
       {dir_.Path("missing"), dir_.Path("folder"), dir_.Path("pipe"), std::string("/dev/zero")}) {
    EXPECT_EQ(std::nullopt, ReadableFileSize(path)) << path;
  }
}

// A process that has ended, and whose number is not in use for now.
pid_t DeadProcess() {
  // The child exits at once and the parent reaps it with waitpid, so the returned number names no
  // running process.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  EXPECT_EQ(child, waitpid(child, &status, 0));
  return child;
}

// A leftover is named ".vellumix-<pid>-<counter>.tmp" with decimal digits in both fields. The kept
// names show that a live pid, an extra suffix, a missing dot, an empty or non-digit field, upper
// case, a leading zero, an extra dash, pid 0 and a number too large for a pid all disqualify a
// name.
TEST_F(FileSystemTest, RemoveStaleTempFilesTakesOnlyLeftoversOfEndedRuns) {
  const std::string dead = std::to_string(DeadProcess());
  const std::string alive = std::to_string(getpid());
  const std::string stale[] = {
      ".vellumix-" + dead + "-0.tmp", ".vellumix-" + dead + "-17.tmp",
      ".vellumix-1-0.tmp",  // init is always there, and is no Vellumix program
  };
  const std::string kept[] = {
      ".vellumix-" + alive + "-0.tmp",  // a write in progress
      ".vellumix-" + dead + "-0.tmp.jpg",
      "vellumix-" + dead + "-0.tmp",
      ".vellumix-" + dead + "-.tmp",
      ".vellumix--0.tmp",
      ".vellumix-" + dead + "-x.tmp",
      ".vellumix-" + dead + "-0.TMP",
      ".vellumix-0" + dead + "-0.tmp",
      ".vellumix-" + dead + "-0-1.tmp",
      ".vellumix-0-0.tmp",
      ".vellumix-99999999999999999999-0.tmp",
      "a.jpg",
  };
  for (const std::string& name : stale) dir_.WriteFile("img/" + name, "partial");
  for (const std::string& name : kept) dir_.WriteFile("img/" + name, "mine");
  // A folder and a link carrying a stale name are not removed; only regular files are.
  dir_.MakeDir("img/.vellumix-" + dead + "-1.tmp");  // never a folder
  ASSERT_EQ(0, symlink(dir_.Path("img/a.jpg").c_str(),
                       dir_.Path("img/.vellumix-" + dead + "-2.tmp").c_str()));  // nor a link

  // The folder path may end in "/"; the result lists bare entry names, which is why it compares
  // directly with the stale array.
  std::vector<std::string> removed = RemoveStaleTempFiles(dir_.Path("img/"));
  std::sort(removed.begin(), removed.end());
  EXPECT_THAT(removed, ::testing::UnorderedElementsAreArray(stale));
  for (const std::string& name : stale) EXPECT_FALSE(dir_.Exists("img/" + name)) << name;
  for (const std::string& name : kept) EXPECT_EQ("mine", dir_.ReadFile("img/" + name)) << name;
  EXPECT_TRUE(IsDirectory(dir_.Path("img/.vellumix-" + dead + "-1.tmp")));
  EXPECT_EQ("mine", dir_.ReadFile("img/.vellumix-" + dead + "-2.tmp"));

  // A missing folder gives an empty list rather than an exception.
  EXPECT_TRUE(RemoveStaleTempFiles(dir_.Path("missing")).empty());
}

// A process that lives until it is killed, running `program` (or a copy of this test when null),
// killed and reaped when this goes.
class LiveProcess {
 public:
  // The parent returns at once with the child's number. With a program, the child's image is
  // replaced by that program, run with the argument "60"; with null, or if the exec fails, the
  // child waits in pause() until a signal arrives.
  explicit LiveProcess(const char* program) {
    pid_ = fork();
    if (pid_ == 0) {
      if (program != nullptr) execlp(program, program, "60", static_cast<char*>(nullptr));
      pause();
      _exit(0);
    }
  }
  // SIGKILL cannot be caught, and the waitpid that follows reaps the child, so no zombie outlives
  // the object.
  ~LiveProcess() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  std::string Number() const { return std::to_string(pid_); }

 private:
  pid_t pid_;
};

// Process numbers are used again: a file whose number belongs now to a live process that cannot
// have written it is a leftover all the same.
TEST_F(FileSystemTest, RemoveStaleTempFilesKnowsANumberUsedAgain) {
  // A live process running another program: its number on a temp file marks a leftover, because
  // that process cannot have written it.
  const LiveProcess other_program("sleep");
  const LiveProcess later_vellumix(nullptr);  // a copy of this test, started after the file below
  // The exec has happened once the kernel names the process after its program.
  const std::string comm = "/proc/" + other_program.Number() + "/comm";
  // Until the exec happens, the child is still a copy of the test, so the test polls its comm name
  // for up to 500 × 10 ms = 5 s before relying on it.
  for (int i = 0; i < 500 && TryReadFile(comm, 4096).bytes != "sleep\n"; ++i) usleep(10'000);
  const std::string unrelated = ".vellumix-" + other_program.Number() + "-0.tmp";
  const std::string older = ".vellumix-" + later_vellumix.Number() + "-0.tmp";
  const std::string current = ".vellumix-" + later_vellumix.Number() + "-1.tmp";
  for (const std::string& name : {unrelated, older, current}) dir_.WriteFile(name, "partial");
  // Written an hour before its number's process started.
  const struct timespec hour_ago[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  ASSERT_EQ(0, utimensat(AT_FDCWD, dir_.Path(older).c_str(), hour_ago, 0));

  // "older" predates its number's process and is removed; "current" was written after that process
  // started and may belong to it, so it stays.
  std::vector<std::string> removed = RemoveStaleTempFiles(dir_.Root());
  EXPECT_THAT(removed, ::testing::UnorderedElementsAre(unrelated, older));
  EXPECT_TRUE(dir_.Exists(current)) << "a write that the live copy may be making";
}

// Sets TZ for one test and puts the old value back.
class ScopedTimeZone {
 public:
  // old_ stays empty when TZ was unset, and the destructor treats empty as "unset".
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    // tzset makes the C library reread TZ, so localtime_r in LocalSecond sees the new zone.
    tzset();
  }
  ~ScopedTimeZone() {
    if (old_.empty()) {
      unsetenv("TZ");
    } else {
      setenv("TZ", old_.c_str(), 1);
    }
    tzset();
  }

 private:
  std::string old_;
};

int LocalSecond(std::time_t time) {
  struct tm local;
  localtime_r(&time, &local);
  return local.tm_sec;
}

TEST(FileSystem, DosTimeDropsAnOddLocalSecond) {
  // In UTC0 the local seconds of base .. base+4 are 20..24; the odd ones, 21 and 23, drop by one,
  // giving the expected array.
  const std::time_t base = 1700000000;  // 22:13:20 UTC
  {
    ScopedTimeZone zone("UTC0");
    const std::time_t expected[] = {base, base, base + 2, base + 2, base + 4};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(expected[i], ToDosTimeResolution(base + i)) << i;
  }
  {
    // A zone one second east of UTC: the local clock is odd where the UTC clock is even.
    ScopedTimeZone zone("ODD-0:00:01");
    // POSIX inverts the sign of the offset, so "-0:00:01" puts local time one second ahead of UTC
    // and base reads 21 s. That odd second drops to base-1; base+1 (22 s) stays; base+2 (23 s)
    // drops to base+1.
    ASSERT_EQ(21, LocalSecond(base));
    EXPECT_EQ(base - 1, ToDosTimeResolution(base));
    EXPECT_EQ(base + 1, ToDosTimeResolution(base + 1));
    EXPECT_EQ(base + 1, ToDosTimeResolution(base + 2));
  }
}

TEST_F(FileSystemTest, LastWriteTimeRoundTripsAtTwoSecondResolution) {
  dir_.WriteFile("src", "s");
  dir_.WriteFile("dst", "d");
  // An odd second value is used, so the round trip is exact first and then truncated below.
  ASSERT_TRUE(SetLastWriteTime(dir_.Path("src"), 1234567891));
  const std::time_t source_time = *LastWriteTime(dir_.Path("src"));
  EXPECT_EQ(1234567891, source_time);

  const std::time_t dos_time = ToDosTimeResolution(source_time);
  ASSERT_TRUE(SetLastWriteTime(dir_.Path("dst"), dos_time));
  EXPECT_EQ(dos_time, LastWriteTime(dir_.Path("dst")));
  // The truncated time falls on an even local second and is at most one second before the source.
  EXPECT_EQ(0, LocalSecond(dos_time) % 2);
  EXPECT_LE(source_time - dos_time, 1);

  // A missing file gives nullopt on reading and false on setting.
  EXPECT_EQ(std::nullopt, LastWriteTime(dir_.Path("missing")));
  EXPECT_FALSE(SetLastWriteTime(dir_.Path("missing"), dos_time));
}

TEST_F(FileSystemTest, SameFileOnDiskComparesIdentityNotText) {
  dir_.WriteFile("img/a.jpg", "same bytes");
  dir_.WriteFile("img/b.jpg", "same bytes");
  ASSERT_EQ(0, symlink(dir_.Path("img").c_str(), dir_.Path("alias").c_str()));
  ASSERT_EQ(0, link(dir_.Path("img/a.jpg").c_str(), dir_.Path("hard.jpg").c_str()));
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"img", "img/", true},
      {"img/", "img/./", true},
      {"img", "alias", true},
      {"img/", "alias/../img/", true},
      {"img/a.jpg", "alias/a.jpg", true},
      {"img/a.jpg", "hard.jpg", true},
      {"img/a.jpg", "img/b.jpg", false},
      {"img", "img/a.jpg", false},
      {"img/missing", "img/missing", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.same, SameFileOnDisk(dir_.Path(c.a), dir_.Path(c.b))) << c.a << " vs " << c.b;
  }
}

// A file that already holds the bytes keeps its identity and times; any other content, a link
// or nothing at all is written as WriteFileBytes writes it.
TEST_F(FileSystemTest, WriteChangedFileBytesLeavesIdenticalFilesAlone) {
  // before sets up what lies at the path; kept says whether the old stamp must survive the call.
  const struct {
    const char* name;
    std::function<void(const std::string& path)> before;
    bool kept;
  } cases[] = {
      {"the same bytes", [&](const std::string& path) { WriteFileBytes(path, "<p>page</p>"); },
       true},
      {"one byte differs", [&](const std::string& path) { WriteFileBytes(path, "<p>pagE</p>"); },
       false},
      {"one byte longer", [&](const std::string& path) { WriteFileBytes(path, "<p>page</p>\n"); },
       false},
      {"a prefix of it", [&](const std::string& path) { WriteFileBytes(path, "<p>page"); }, false},
      {"nothing there", [](const std::string&) {}, false},
      {"a link to a file with the same bytes",
       [&](const std::string& path) {
         dir_.WriteFile("target", "<p>page</p>");
         ASSERT_EQ(0, symlink(dir_.Path("target").c_str(), path.c_str()));
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.Path("page.htm");
    // std::filesystem::remove deletes a link itself, not its target, and clears what the previous
    // case left.
    std::filesystem::remove(path);
    c.before(path);
    // An old time on an existing regular file makes a rewrite visible in the stamp; the time is
    // not set on a link.
    if (EntryExists(path) && !IsSymbolicLink(path)) {
      ASSERT_TRUE(SetLastWriteTime(path, 1'000'000));
    }
    const std::optional<FileStamp> old = StampOf(path);
    // The returned id names the file now at the path, whether it was kept or rewritten.
    const FileId id = WriteChangedFileBytes(path, "<p>page</p>");
    EXPECT_EQ(ReadFileBytes(path), "<p>page</p>");
    EXPECT_FALSE(IsSymbolicLink(path));
    EXPECT_EQ(StampOf(path) == old, c.kept);
    EXPECT_EQ(IdOf(path), id);
  }
  // The link was replaced, not written through, so its target keeps its own bytes.
  EXPECT_EQ(ReadFileBytes(dir_.Path("target")), "<p>page</p>");
}

// A build leaves a file alone while its stamp is unchanged: reading it must not change the
// stamp, and writing it anew must, even with the same bytes and time; and the file a write put
// in place is the one its id names.
TEST_F(FileSystemTest, StampStaysWhileReadAndChangesWithEveryNewFile) {
  dir_.WriteFile("photo.jpg", "bytes");
  const std::string path = dir_.Path("photo.jpg");
  const std::optional<FileStamp> first = StampOf(path);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->size, 5);
  // Reading the file must not change its stamp.
  EXPECT_EQ(ReadFileBytes(path), "bytes");
  EXPECT_EQ(StampOf(path), first);

  // Rewriting the same bytes and restoring the old seconds still changes the stamp, because the
  // new file has a different id.
  const FileId written = WriteFileBytes(path, "bytes");
  ASSERT_TRUE(SetLastWriteTime(path, first->modified.tv_sec));
  const std::optional<FileStamp> second = StampOf(path);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->id, written);
  EXPECT_NE(second->id, first->id);
  EXPECT_NE(second, first);

  // CopyFileContents also returns the id of the file it put in place.
  const FileId copied = CopyFileContents(path, dir_.Path("copy.jpg"));
  ASSERT_TRUE(StampOf(dir_.Path("copy.jpg")).has_value());
  EXPECT_EQ(copied, StampOf(dir_.Path("copy.jpg"))->id);

  dir_.MakeDir("folder");
  ASSERT_EQ(0, symlink(dir_.Path("folder").c_str(), dir_.Path("link").c_str()));
  // Folders and missing paths have no stamp, while IdOf accepts a folder and follows a link to it.
  EXPECT_FALSE(StampOf(dir_.Path("folder")));
  EXPECT_FALSE(StampOf(dir_.Path("missing")));
  ASSERT_TRUE(IdOf(dir_.Path("folder")).has_value());
  EXPECT_EQ(IdOf(dir_.Path("link")), IdOf(dir_.Path("folder")));
  EXPECT_FALSE(IdOf(dir_.Path("missing")));
}

TEST_F(FileSystemTest, RenameNoReplaceMovesToAFreeName) {
  dir_.WriteFile("img/IMG_0001.JPG", "photo");
  // Only the letter case changes: the target is a distinct free name, and the source name must be
  // gone afterwards.
  EXPECT_TRUE(RenameNoReplace(dir_.Path("img/IMG_0001.JPG"), dir_.Path("img/img_0001.jpg")));
  EXPECT_FALSE(dir_.Exists("img/IMG_0001.JPG"));
  EXPECT_EQ("photo", dir_.ReadFile("img/img_0001.jpg"));
}

TEST_F(FileSystemTest, RenameNoReplaceNeverReplacesAnExistingFile) {
  dir_.WriteFile("img/a.jpg", "first");
  dir_.WriteFile("img/b.jpg", "second");
  EXPECT_FALSE(RenameNoReplace(dir_.Path("img/a.jpg"), dir_.Path("img/b.jpg")));
  EXPECT_EQ("first", dir_.ReadFile("img/a.jpg"));
  EXPECT_EQ("second", dir_.ReadFile("img/b.jpg"));

  // Renaming a file onto its own name also reports false and leaves it in place.
  EXPECT_FALSE(RenameNoReplace(dir_.Path("img/a.jpg"), dir_.Path("img/a.jpg")));
  EXPECT_EQ("first", dir_.ReadFile("img/a.jpg"));

  // A missing source gives false and creates nothing at the target.
  EXPECT_FALSE(RenameNoReplace(dir_.Path("img/missing.jpg"), dir_.Path("img/c.jpg")));
  EXPECT_FALSE(dir_.Exists("img/c.jpg"));
}

TEST_F(FileSystemTest, CopyFileContentsKeepsEveryByte) {
  // Sizes around the steps the copy moves in: nothing, one byte, the 64 KiB of the buffered loop
  // and the 1 MiB of the kernel copy.
  for (const size_t size : {size_t{0}, size_t{1}, size_t{65535}, size_t{65537},
                            (size_t{1} << 20) + 3, size_t{3} << 20}) {
    std::string bytes(size, '\0');
    // i*131 repeats every 256 bytes, and i/4099 shifts it every 4099 bytes, so a block written at
    // the wrong offset or written twice would not match.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 + i / 4099);
    dir_.WriteFile("from", bytes);
    // The destination is 1000 bytes longer, so any leftover tail would fail the comparison.
    dir_.WriteFile("to", std::string(size + 1000, 'x'));  // longer: must be replaced whole
    CopyFileContents(dir_.Path("from"), dir_.Path("to"));
    EXPECT_EQ(bytes, dir_.ReadFile("to")) << size;
  }
  // The copy is a new file with the permissions any written file gets, not the source's.
  ASSERT_EQ(0, ::chmod(dir_.Path("from").c_str(), 0400));
  CopyFileContents(dir_.Path("from"), dir_.Path("to"));
  // umask can only be read by setting it, so it is set to 0 and restored at once; with a mask of
  // 022 the copy must be 0644, although the source is 0400.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat info {};
  ASSERT_EQ(0, ::stat(dir_.Path("to").c_str(), &info));
  EXPECT_EQ(0666 & ~mask, info.st_mode & 0777);

  std::vector<std::string> names;
  for (const DirEntry& entry : ListDirectory(dir_.Root())) names.push_back(entry.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"from", "to"}), names);  // no temporary file left
}

TEST_F(FileSystemTest, CopyFileContentsFailuresNameThePathAndLeaveNothing) {
  dir_.MakeDir("folder");
  dir_.WriteFile("folder/kept", "k");
  dir_.WriteFile("photo", "bytes");
  ASSERT_EQ(0, mkfifo(dir_.Path("pipe").c_str(), 0600));
  const std::string to = dir_.Path("copy");
  // Sources that cannot be read, refused at once, not waited on.
  const struct {
    std::string from;
    std::string message;
  } sources[] = {
      {dir_.Path("missing"), dir_.Path("missing") + ": " + std::strerror(ENOENT)},
      {dir_.Path("folder"), dir_.Path("folder") + ": " + std::strerror(EISDIR)},
      {dir_.Path("pipe"), dir_.Path("pipe") + ": not a regular file"},
      {"/dev/zero", "/dev/zero: not a regular file"},
  };
  for (const auto& c : sources) {
    EXPECT_THAT([&] { CopyFileContents(c.from, to); },
                ::testing::ThrowsMessage<Failure>(c.message));
  }
  // Destinations that cannot be written name the destination.
  for (const std::string& destination : {dir_.Path("folder"), dir_.Path("no/f")}) {
    EXPECT_THAT([&] { CopyFileContents(dir_.Path("photo"), destination); },
                ::testing::ThrowsMessage<Failure>(::testing::StartsWith(destination + ": ")));
  }
  std::vector<std::string> names;
  for (const DirEntry& entry : ListDirectory(dir_.Root())) names.push_back(entry.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"folder", "photo", "pipe"}), names);
  EXPECT_EQ("k", dir_.ReadFile("folder/kept"));
  EXPECT_EQ("bytes", dir_.ReadFile("photo"));
}

TEST_F(FileSystemTest, PendingFileTakesItsPlaceOnlyWhenCommitted) {
  const auto names = [&] {
    std::vector<std::string> list;
    for (const DirEntry& entry : ListDirectory(dir_.Root())) list.push_back(entry.name);
    std::sort(list.begin(), list.end());
    return list;
  };
  dir_.WriteFile("thumb.jpg", "earlier, and longer than the new bytes");
  {
    PendingFile file(dir_.Path("thumb.jpg"));
    // Write takes a pointer and a length; Close does not publish anything, and the old contents
    // stay visible until Commit.
    file.Write("new ", 4);
    file.Write("bytes", 5);
    file.Close();
    EXPECT_EQ("earlier, and longer than the new bytes", dir_.ReadFile("thumb.jpg"));
    PendingFile moved = std::move(file);  // handed from a worker to the run: still one file
    // Two entries: the target and one pending file in the same folder; the move does not add a
    // second.
    EXPECT_EQ(2u, names().size());
    // Commit is made through the moved-to object; the moved-from one, destroyed at the end of the
    // scope, must neither undo it nor leave a file.
    moved.Commit();
  }
  EXPECT_EQ("new bytes", dir_.ReadFile("thumb.jpg"));
  EXPECT_EQ((std::vector<std::string>{"thumb.jpg"}), names());

  {
    PendingFile dropped(dir_.Path("thumb.jpg"));  // a run stopped or failed before its turn
    // Destroying a PendingFile that was never committed drops its bytes and its entry.
    dropped.Write("never seen", 10);
  }
  EXPECT_EQ("new bytes", dir_.ReadFile("thumb.jpg"));
  EXPECT_EQ((std::vector<std::string>{"thumb.jpg"}), names());

  // The constructor already fails when the target's folder is missing, naming the target with
  // ENOENT.
  EXPECT_THAT(
      [&] { PendingFile(dir_.Path("no/thumb.jpg")); },
      ::testing::ThrowsMessage<Failure>(dir_.Path("no/thumb.jpg") + ": " + std::strerror(ENOENT)));
  dir_.MakeDir("folder");
  // Construction succeeds with a folder at the target; the failure shows only at Commit, which
  // names the target.
  PendingFile blocked(dir_.Path("folder"));
  EXPECT_THAT([&] { blocked.Commit(); },
              ::testing::ThrowsMessage<Failure>(::testing::StartsWith(dir_.Path("folder") + ": ")));
}

}  // namespace
}  // namespace vellumix

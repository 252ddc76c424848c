// SPDX-License-Identifier: GPL-2.0-or-later
// Sources the decoder rejects or only warns about, files named like photos that are none, and
// photos whose headers claim huge pictures: the run fails at the image, naming it, or makes the
// album in bounded time and memory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "testing/album_fixture.h"
#include "testing/test_jpeg.h"
#include "testing/text_lines.h"

namespace vellumix::testing {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

struct BadSourceCase {
  const char* name;
  std::string (*bytes)();
  const char* message;  // on stderr: the source's path and the decoder's message
  // false: the header cannot be read, which the plan reads for every photo before the first
  // write; true: the picture cannot be decoded, which the thumbnail meets after the copy.
  bool copied;
};
void PrintTo(const BadSourceCase& c, std::ostream* os) { *os << c.name; }

class BadSourceTest : public AlbumTest, public ::testing::WithParamInterface<BadSourceCase> {};

TEST_P(BadSourceTest, FailsAtTheImageAndKeepsEarlierFiles) {
  const BadSourceCase& c = GetParam();
  AddSource("a.jpg", testing::MakeSolidJpeg(64, 48, 200, 40, 40));
  AddSource("b.jpg", c.bytes());
  AddSource("c.jpg", testing::MakeSolidJpeg(64, 48, 40, 40, 200));
  const CliResult result = Run({}, {.deadline = 60s});

  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, std::string(c.message) + "\n");
  if (!c.copied) {
    // Refused with the plan: no half-made album, not even a folder.
    EXPECT_EQ(result.out, LogHead(3));
    EXPECT_FALSE(Exists("out"));
    return;
  }
  EXPECT_EQ(result.out,
            LogHead(3) + LogText({"a.jpg  →a.jpg/  →a.jpg/  →a.htm", "b.jpg  →b.jpg"}));
  // Exactly the files of the images before it, and b.jpg's copy when it was made; c.jpg's
  // thumbnail may have been made ahead beside its place, and went with the run.
  std::vector<std::string> expected = {"out/image/a.jpg", "out/sub/a.htm", "out/sub/a.jpg"};
  if (c.copied) expected.insert(expected.begin() + 1, "out/image/b.jpg");
  EXPECT_EQ(FilesUnder("out"), expected);
  if (c.copied) {
    EXPECT_EQ(Read("out/image/b.jpg"), sources_["b.jpg"]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rejected, BadSourceTest,
    ::testing::Values(
        BadSourceCase{"TextFile", [] { return std::string("just some words, no picture\n"); },
                      "src/b.jpg: Not a JPEG file: starts with 0x6a 0x75", false},
        BadSourceCase{"EmptyFile", [] { return std::string(); }, "src/b.jpg: Empty input file",
                      false},
        // A small file claiming 65000 x 65000: refused before anything is made of it.
        BadSourceCase{
            "AboveThePixelLimit",
            [] { return testing::WithClaimedSize(testing::MakeTestJpeg(16, 16), 65000, 65000); },
            "src/b.jpg: Image of 65000x65000 pixels exceeds the limit of 1000000000 "
            "pixels",
            false},
        BadSourceCase{"TooManyScans",
                      [] {
                        return testing::WithRepeatedLastScan(
                            testing::MakeTestJpeg(64, 48, {testing::Sampling::k420, true}), 600);
                      },
                      "src/b.jpg: JPEG image has more than 500 scans", true},
        BadSourceCase{"ProgressiveTooLargeToDecode",
                      [] {
                        return testing::WithClaimedSize(
                            testing::MakeTestJpeg(64, 48, {testing::Sampling::k420, true}), 25000,
                            25000);
                      },
                      "src/b.jpg: Image of 25000x25000 pixels needs 1790 MiB to decode, more "
                      "than the limit of 1024 MiB",
                      true}),
    CaseName<BadSourceCase>);

// A pipe named like a photo would hold a reader forever, a device would never end: both fail at
// once, naming the file.
struct NotAFileCase {
  const char* name;
  int (*make)(const char* path);  // makes src/b.jpg; 0 on success, as the system call
};
void PrintTo(const NotAFileCase& c, std::ostream* os) { *os << c.name; }

class NotAFileTest : public AlbumTest, public ::testing::WithParamInterface<NotAFileCase> {};

TEST_P(NotAFileTest, IsRefusedWithoutWaiting) {
  AddSource("a.jpg", testing::MakeSolidJpeg(64, 48, 200, 40, 40));
  ASSERT_EQ(GetParam().make(temp_.Path("src/b.jpg").c_str()), 0);
  for (const bool html_only : {false, true}) {
    const CliResult result = Run(
        html_only ? std::vector<std::string>{"-H"} : std::vector<std::string>{}, {.deadline = 60s});
    EXPECT_EQ(result.status, 2) << html_only;
    EXPECT_EQ(result.err, "src/b.jpg: not a regular file\n") << html_only;
    EXPECT_EQ(result.out, LogHead(2)) << html_only << ": refused with the plan";
    EXPECT_FALSE(Exists("out")) << html_only;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Special, NotAFileTest,
    ::testing::Values(NotAFileCase{"Fifo", [](const char* path) { return ::mkfifo(path, 0600); }},
                      NotAFileCase{"Device",
                                   [](const char* path) { return ::symlink("/dev/zero", path); }}),
    CaseName<NotAFileCase>);

TEST_F(AlbumTest, TruncatedJpegOnlyWarnsAndTheRunFinishes) {
  const std::string whole = testing::MakeTestJpeg(64, 48);
  AddSource("cut.jpg", whole.substr(0, whole.size() / 2));
  const CliResult result = Run();

  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("\ncut.jpg  →cut.jpg/  →cut.jpg/  →cut.htm\n"));
  EXPECT_EQ(Read("out/image/cut.jpg"), sources_["cut.jpg"]);
  EXPECT_EQ(JpegSize("out/sub/cut.jpg"), std::make_pair(50, 37));
}

TEST_F(AlbumTest, HugeClaimedSizeNeitherCrashesNorExhaustsMemory) {
  AddSource("huge.jpg", testing::WithClaimedSize(testing::MakeTestJpeg(64, 48), 30000, 30000));
  testing::RunLimits limits = {.deadline = 60s};
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  limits.address_space_mib = 1024;  // the sanitizers need far more address space
#endif
  const CliResult result = Run({}, limits);

  EXPECT_TRUE(result.status == 0 || result.status == 2) << "status " << result.status << "\n"
                                                        << result.out << result.err;
}

// Sources whose headers claim huge pictures, each made into an album in bounded memory: one
// row at a time for a baseline picture, and for progressive ones their coefficients, never two
// such buffers at once, whatever the number of workers.
struct HugeSourceCase {
  const char* name;
  std::string (*bytes)();
  int copies;
  std::vector<std::pair<std::string, std::string>> settings;  // keys set in section Thumbnail
  std::pair<int, int> thumbnail;
  long limit_mib;
};
void PrintTo(const HugeSourceCase& c, std::ostream* os) { *os << c.name; }

class HugeSourceTest : public AlbumTest, public ::testing::WithParamInterface<HugeSourceCase> {};

TEST_P(HugeSourceTest, IsMadeInBoundedMemory) {
  const HugeSourceCase& c = GetParam();
  for (const auto& [key, value] : c.settings) project_.Set("Thumbnail", key, value);
  const std::string bytes = c.bytes();
  for (int i = 0; i < c.copies; ++i) AddSource("p" + std::to_string(i) + ".jpg", bytes);
  const CliResult result = Run({}, {.deadline = 120s});

  ASSERT_EQ(result.status, 0) << result.out << result.err;
  for (int i = 0; i < c.copies; ++i) {
    EXPECT_EQ(JpegSize("out/sub/p" + std::to_string(i) + ".jpg"), c.thumbnail) << i;
  }
  if (kMeasuresMemory) {
    EXPECT_LT(LargestRunMiB(), c.limit_mib);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Claimed, HugeSourceTest,
    ::testing::Values(
        // 200 megapixels at Percent=100: clamped to 16384 x 8192, 400 MB as a picture.
        HugeSourceCase{
            "BaselineAtFullSize",
            [] { return testing::WithClaimedSize(testing::MakeTestJpeg(64, 48), 20000, 10000); },
            1,
            {{"Percent", "100"}, {"Quality", "30"}},
            {16384, 8192},
            100},
        // The same made smooth: libjpeg decodes it at 7/8, 17500 pixels a row, and the rows are
        // averaged two by two as they come.
        HugeSourceCase{
            "SmoothBaselineAtFullSize",
            [] { return testing::WithClaimedSize(testing::MakeTestJpeg(64, 48), 20000, 10000); },
            1,
            {{"Percent", "100"}, {"Quality", "30"}, {"Smooth", "1"}},
            {16384, 8192},
            100},
        // Each buffers 108 MB of coefficients; two at once would be 216 MB.
        HugeSourceCase{"TwoLargeProgressives",
                       [] {
                         return testing::WithClaimedSize(
                             testing::MakeTestJpeg(64, 48, {testing::Sampling::k420, true}), 6000,
                             6000);
                       },
                       2,
                       {{"Percent", "10"}},
                       {599, 599},  // 10 % a little below exact, as always
                       160}),
    CaseName<HugeSourceCase>);

}  // namespace
}  // namespace vellumix::testing

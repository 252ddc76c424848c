// SPDX-License-Identifier: GPL-2.0-or-later
#include "testing/album_fixture.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "platform/jpeg_image.h"
#include "testing/test_jpeg.h"
#include "testing/text_lines.h"

namespace vellumix::testing {

std::string LogHead(int image_count) {
  return LogText({"Project File = album.prj", "", "作成開始",
                  std::to_string(image_count) + "個の画像ファイルがあります"});
}

// Its order is menu, blank, index, which is the order the run logs the pages it writes.
std::string LogTail() {
  return LogText({"→ menu.htm", "→ blank.htm", "→ index.htm", "終了しました"});
}

// std::max keeps resize from cutting a JPEG that is already larger than `size`, so the file stays
// decodable even after the EXPECT_LE failure.
std::string PaddedTo(std::string jpeg, size_t size) {
  EXPECT_LE(jpeg.size(), size) << "test JPEG too large to pad";
  jpeg.resize(std::max(size, jpeg.size()), '\0');
  return jpeg;
}

::testing::AssertionResult PixelNear(const RgbImage& image, int x, int y, int r, int g, int b,
                                     int tolerance) {
  // Rows hold three bytes per pixel, in the same R, G, B order as the comparison. `x` and `y` must
  // lie inside the image.
  const uint8_t* p = image.Row(y) + static_cast<size_t>(x) * 3;
  if (std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance &&
      std::abs(p[2] - b) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "pixel (" << x << ", " << y << ") is (" << int{p[0]} << ", " << int{p[1]} << ", "
         << int{p[2]} << "), expected about (" << r << ", " << g << ", " << b << ")";
}

// RUSAGE_CHILDREN reports the largest ru_maxrss among waited-for children. On Linux that value is
// in KiB, so dividing by 1024 gives MiB.
long LargestRunMiB() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_maxrss / 1024;
}

// The paths are relative because Run starts the CLI in the temp folder. The template names hold no
// "/", so they are taken from the project's folder.
void AlbumTest::SetUp() {
  project_.Set("InOut", "ImgSrcDir", "src/")
      .Set("InOut", "OutputDir", "out/")
      .Set("InOut", "SubDirName", "sub")
      .Set("InOut", "ImgDirName", "image")
      .Set("Thumbnail", "Width", "50")
      .Set("Thumbnail", "Height", "50")
      .Set("Thumbnail", "Column", "2")
      .Set("Thumbnail", "BlankCell", "BLANK")
      .Set("Others", "Text1", "Album")
      .Set("Template", "IndexPage", "index.tpl")
      .Set("Template", "ImagePage", "image.tpl")
      .Set("Template", "MenuPage", "menu.tpl")
      .Set("Template", "BlankPage", "blank.tpl");
  temp_.WriteFile("index.tpl", kIndexTemplate);
  temp_.WriteFile("image.tpl", kImageTemplate);
  temp_.WriteFile("menu.tpl", kMenuTemplate);
  temp_.WriteFile("blank.tpl", kBlankTemplate);
  temp_.MakeDir("src");
}

// At 1024 bytes per kilobyte: 1535 → 1.499 → 1, 1536 → 1.5 → 2, and 3584 → 3.5 → 4.
void AlbumTest::AddThreeSources() {
  AddSource("a.jpg", PaddedTo(MakeSolidJpeg(64, 48, 200, 40, 40), 1535));
  AddSource("B.JPG", PaddedTo(MakeSolidJpeg(48, 64, 40, 200, 40), 1536));
  AddSource("c.jpg", PaddedTo(MakeSolidJpeg(40, 30, 40, 40, 200), 3584));
}

void AlbumTest::AddSource(const std::string& name, const std::string& bytes) {
  temp_.WriteFile("src/" + name, bytes);
  sources_[name] = bytes;
}

// The project is written on every run, so settings changed after SetUp take effect. The project
// file goes last, after the options.
CliResult AlbumTest::Run(std::vector<std::string> options, const RunLimits& limits) {
  project_.WriteTo(temp_, "album.prj");
  options.push_back("album.prj");
  return RunCli(temp_.Root(), options, env_, limits);
}

std::vector<std::string> AlbumTest::FilesUnder(std::string_view relative) const {
  std::vector<std::string> files;
  // Directory iteration order is unspecified, so the list is sorted. lexically_relative gives
  // paths such as "out/sub/a.htm".
  for (const auto& entry : std::filesystem::recursive_directory_iterator(temp_.Path(relative))) {
    if (!entry.is_directory()) {
      files.push_back(entry.path().lexically_relative(temp_.Root()).string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::pair<int, int> AlbumTest::JpegSize(std::string_view relative) const {
  const JpegImage image = JpegImage::FromBytes(Read(relative));
  return {image.Width(), image.Height()};
}

RgbImage AlbumTest::Decoded(std::string_view relative) const {
  return JpegImage::FromBytes(Read(relative)).DecodeFull();
}

}  // namespace vellumix::testing

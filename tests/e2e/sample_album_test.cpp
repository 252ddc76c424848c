// SPDX-License-Identifier: GPL-2.0-or-later
// Builds the sample album of examples/ with the real vellumix-cli, the way `make demo` does, and
// follows every link and image reference in the pages it writes. The sample is what a newcomer
// sees first, so a template that points at a file the build does not make must fail here.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "platform/ini_file.h"
#include "testing/cli_runner.h"
#include "testing/files.h"
#include "testing/temp_dir.h"

namespace vellumix {
namespace {

using testing::CliResult;
using testing::RunCli;
namespace fs = std::filesystem;

// The values of all href="…" and src="…" attributes, in page order.
std::vector<std::string> LinkTargets(const std::string& html) {
  static const std::regex kAttribute(R"re(\b(?:href|src)\s*=\s*"([^"]*)")re", std::regex::icase);
  std::vector<std::string> targets;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), kAttribute);
       it != std::sregex_iterator(); ++it) {
    targets.push_back((*it)[1].str());
  }
  return targets;
}

// Absolute URLs (any scheme) and links within the page itself lead to no file of the album.
bool IsOutsideAlbum(const std::string& target) {
  static const std::regex kScheme(R"re(^[A-Za-z][A-Za-z0-9+.-]*:)re");
  return target.starts_with("#") || std::regex_search(target, kScheme);
}

// The file part of a relative link: without query and fragment, %XX escapes decoded.
std::string LinkedFile(const std::string& target) {
  const std::string path = target.substr(0, target.find_first_of("?#"));
  std::string decoded;
  for (std::size_t i = 0; i < path.size(); ++i) {
    unsigned int byte = 0;
    if (path[i] == '%' && i + 2 < path.size() &&
        std::sscanf(path.substr(i + 1, 2).c_str(), "%2x", &byte) == 1) {
      decoded += static_cast<char>(byte);
      i += 2;
    } else {
      decoded += path[i];
    }
  }
  return decoded;
}

std::vector<fs::path> FilesWithExtension(const fs::path& folder, const std::string& extension,
                                         bool recursive) {
  std::vector<fs::path> files;
  auto add = [&](const fs::directory_entry& entry) {
    if (entry.is_regular_file() && entry.path().extension() == extension) {
      files.push_back(entry.path());
    }
  };
  if (recursive) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) add(entry);
  } else {
    for (const auto& entry : fs::directory_iterator(folder)) add(entry);
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(SampleAlbumTest, EveryLinkOfTheBuiltAlbumLeadsToAFile) {
  vellumix::testing::TempDir temp;
  const fs::path root = temp.Root();
  const fs::path examples = root / "examples";
  fs::copy(fs::path(VELLUMIX_SOURCE_DIR) / "examples", examples, fs::copy_options::recursive);
  fs::remove_all(examples / "album");  // one a run in the source tree left there

  // A copy of the folder builds anywhere: its album goes into album/ inside it.
  const std::string output_dir =
      IniFile((examples / "sample.prj").string()).ReadString("InOut", "OutputDir", "");
  EXPECT_EQ("album/", output_dir);
  const fs::path album = examples / "album";
  const CliResult run = RunCli(examples.string(), {"sample.prj"});
  ASSERT_EQ(0, run.status) << run.out << run.err;

  const std::vector<fs::path> photos = FilesWithExtension(examples / "photos", ".jpg", false);
  ASSERT_FALSE(photos.empty());
  std::vector<std::string> missing;
  if (!fs::is_regular_file(album / "index.html")) missing.push_back("index.html");
  for (std::size_t serial = 1; serial <= photos.size(); ++serial) {
    char name[32];
    std::snprintf(name, sizeof name, "photo%03zu", serial);
    for (const std::string& file :
         {"images/" + std::string(name) + ".jpg", "pages/" + std::string(name) + ".html",
          "pages/t_" + std::string(name) + ".jpg"}) {
      if (!fs::is_regular_file(album / file)) missing.push_back(file);
    }
  }
  EXPECT_THAT(missing, ::testing::IsEmpty());
  EXPECT_EQ(FilesWithExtension(album / "images", ".jpg", false).size(), photos.size());

  const std::vector<fs::path> pages = FilesWithExtension(album, ".html", true);
  EXPECT_EQ(pages.size(), photos.size() + 1);  // the image pages and the index
  static const std::regex kPlaceholder(R"re(\$[A-Z][A-Z0-9_]*\$)re");
  std::vector<std::string> broken;
  for (const fs::path& page : pages) {
    const std::string html = testing::ReadWholeFile(page);
    const std::string page_name = page.lexically_relative(album).string();
    std::smatch placeholder;
    if (std::regex_search(html, placeholder, kPlaceholder)) {
      broken.push_back(page_name + ": " + placeholder.str() + " left in the page");
    }
    const std::vector<std::string> targets = LinkTargets(html);
    EXPECT_FALSE(targets.empty()) << page_name;
    for (const std::string& target : targets) {
      if (IsOutsideAlbum(target)) continue;
      const std::string file = LinkedFile(target);
      const fs::path resolved = (page.parent_path() / file).lexically_normal();
      const bool inside = !resolved.lexically_relative(album).string().starts_with("..");
      if (file.empty() || !inside || !fs::is_regular_file(resolved)) {
        broken.push_back(std::string(page_name).append(" -> \"").append(target).append("\""));
      }
    }
  }
  EXPECT_THAT(broken, ::testing::IsEmpty());
}

// The sample shows what a new album looks like: its templates are the default theme's, as a
// new album in English gets them.
TEST(SampleAlbumTest, IsMadeWithTheDefaultTheme) {
  const fs::path source = VELLUMIX_SOURCE_DIR;
  for (const char* name : {"index.tpl.htm", "image.tpl.htm"}) {
    EXPECT_EQ(testing::ReadWholeFile((source / "themes/grid/en" / name).string()),
              testing::ReadWholeFile((source / "examples" / name).string()))
        << name << " of examples/ is not the grid theme's";
  }
}

}  // namespace
}  // namespace vellumix

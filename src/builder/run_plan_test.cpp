// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/run_plan.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "builder/build_run.h"
#include "builder/image_collection.h"
#include "platform/errors.h"
#include "testing/files.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"
#include "testing/test_jpeg.h"

namespace vellumix {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::StrEq;
using ::testing::ThrowsMessage;
using vellumix::testing::RecordingLog;
using vellumix::testing::TempDir;
using vellumix::testing::TreeSnapshot;

// Photos in src/, the album going to out/, templates beside the project.
class RunPlanTest : public ::testing::Test {
 protected:
  RunPlanTest() {
    dir_.WriteFile("src/a.jpg", testing::MakeTestJpeg(64, 48));
    dir_.WriteFile("src/B.JPG", testing::MakeTestJpeg(48, 64));
    dir_.WriteFile("idx.htm", "x\n");
    dir_.WriteFile("img.htm", "$IMG_FNAME$\n");
  }
  void WriteProject(const std::string& inout, const std::string& rest = "") {
    dir_.WriteFile("p.prj", "[InOut]\nImgSrcDir=" + dir_.Path("src") +
                                "\nOutputDir=" + dir_.Path("out") + "\n" + inout +
                                "[Template]\nIndexPage=idx.htm\nImagePage=img.htm\n" + rest);
  }
  RunRequest Request(RunSwitches switches = {}) {
    OpenedProject project = OpenProjectFile(dir_.Path("p.prj"), log_);
    return RequestFor(project, switches);
  }
  RunPlan Plan(RunSwitches switches = {}) {
    return MakeRunPlan(Request(switches), log_, options_, nullptr, CodePage::kUtf8);
  }

  TempDir dir_;
  RecordingLog log_;
  RunOptions options_;  // no record folder unless a test sets one
};

TEST_F(RunPlanTest, HoldsEveryPhotoWithItsNamesOutputsAndCell) {
  WriteProject("ThmNameFormat=t_$IMG_NAME$\n", "[Thumbnail]\nWidth=50\nHeight=50\n");
  const RunPlan plan = Plan();

  EXPECT_THAT(log_.lines,
              ElementsAre("Project File = " + dir_.Path("p.prj"), "2個の画像ファイルがあります"));
  ASSERT_EQ(2u, plan.jobs.size());
  const ImageJob& b = plan.jobs[1];
  EXPECT_EQ(1u, b.index);
  EXPECT_EQ(dir_.Path("src/B.JPG"), b.source);
  EXPECT_EQ(IdOf(dir_.Path("src/B.JPG")), b.source_id);
  ASSERT_TRUE(b.image.has_value());
  EXPECT_EQ(48, b.image->Width());
  EXPECT_EQ("b.jpg", b.image_name);
  EXPECT_EQ("t_b.jpg", b.thumb_name);
  EXPECT_EQ("b.htm", b.page_name);
  EXPECT_EQ(dir_.Path("out") + "/image/b.jpg", plan.ImageFile(b));
  EXPECT_EQ(dir_.Path("out") + "/htmsub/t_b.jpg", plan.ThumbFile(b));
  EXPECT_EQ(dir_.Path("out") + "/htmsub/b.htm", plan.PageFile(b));
  EXPECT_EQ("htmsub/b.htm", plan.CellHref(b));
  EXPECT_EQ("htmsub/t_b.jpg", plan.CellSrc(b));
  EXPECT_EQ((Size{37, 50}), b.cell);
  EXPECT_TRUE(plan.WritesThumbnail(b));
  EXPECT_FALSE(b.source_stamp) << "no record is kept, so no stamp is taken";
  EXPECT_EQ(ExportMode::kCopy, plan.export_mode);
  EXPECT_FALSE(dir_.Exists("out")) << "a plan makes no folder";
}

// A job keeps only its names; its output paths and cell links are made from them when needed,
// and must come out as the names and folders the project sets, for every way of setting them.
TEST_F(RunPlanTest, DerivesEveryOutputPathFromTheNamesAndFolders) {
  const struct {
    const char* inout;
    const char* image;  // below out/, as are thumb and page
    const char* thumb;  // "" for no thumbnail file
    const char* page;
    const char* href;
    const char* src;
  } cases[] = {
      {"ThmNameFormat=t_$IMG_NAME$\n", "image/b.jpg", "htmsub/t_b.jpg", "htmsub/b.htm",
       "htmsub/b.htm", "htmsub/t_b.jpg"},
      {"SubDirName=pages/\nImgDirName=photos\nHtmlExt=html\n", "photos/b.jpg", "pages/b.jpg",
       "pages/b.html", "pages/b.html", "pages/b.jpg"},
      {"NameUpperCase=1\nThmNameFormat=t_$IMG_NAME$\n", "IMAGE/B.JPG", "HTMSUB/T_B.JPG",
       "HTMSUB/B.HTM", "HTMSUB/B.HTM", "HTMSUB/T_B.JPG"},
      {"ThmNameFormat=\n", "image/b.jpg", "", "htmsub/b.htm", "htmsub/b.htm", "htmsub/"},
  };
  for (const auto& c : cases) {
    WriteProject(c.inout, "[Thumbnail]\nWidth=50\nHeight=50\n");
    const RunPlan plan = Plan();
    ASSERT_EQ(2u, plan.jobs.size()) << c.inout;
    const ImageJob& b = plan.jobs[1];
    ASSERT_EQ(dir_.Path("src/B.JPG"), b.source) << c.inout;
    const std::string out = dir_.Path("out") + "/";
    EXPECT_EQ(out + c.image, plan.ImageFile(b)) << c.inout;
    EXPECT_EQ(*c.thumb ? out + c.thumb : "", plan.ThumbFile(b)) << c.inout;
    EXPECT_EQ(*c.thumb != '\0', plan.WritesThumbnail(b)) << c.inout;
    EXPECT_EQ(out + c.page, plan.PageFile(b)) << c.inout;
    EXPECT_EQ(c.href, plan.CellHref(b)) << c.inout;
    EXPECT_EQ(c.src, plan.CellSrc(b)) << c.inout;
    // The check of the planned files sees the same paths.
    const std::vector<PlannedFile> outputs = plan.Outputs();
    EXPECT_TRUE(std::any_of(outputs.begin(), outputs.end(), [&](const PlannedFile& file) {
      return file.path == out + c.page;
    })) << c.inout;
  }
}

TEST_F(RunPlanTest, WithoutThumbnailOrImagePageTheJobHasNoSuchOutput) {
  dir_.WriteFile("img.htm", "");
  WriteProject("");  // no Thumbnail section; an image page template without text
  const RunPlan plan = Plan();
  for (const ImageJob& job : plan.jobs) {
    EXPECT_EQ("", plan.ThumbFile(job)) << job.source;
    EXPECT_EQ("", plan.PageFile(job)) << job.source;
    EXPECT_FALSE(plan.WritesThumbnail(job)) << job.source;
  }
  EXPECT_EQ(3u, plan.Outputs().size()) << "two copies and the index page";
}

// Whatever a run refuses, it refuses before it makes a folder or a file: the tree is as it was.
TEST_F(RunPlanTest, RefusesBeforeAnythingIsWritten) {
  const struct {
    const char* name;
    std::function<void(const TempDir&)> setup;
    std::string inout;
    bool abort;
    std::string message;  // "{root}" stands for the temp folder
  } cases[] = {
      {"a file that is no JPEG", [](const TempDir& d) { d.WriteFile("src/c.jpg", "no picture"); },
       "", false, "{root}/src/c.jpg: Not a JPEG file: starts with 0x6e 0x6f"},
      {"an empty file", [](const TempDir& d) { d.WriteFile("src/c.jpg", ""); }, "", false,
       "{root}/src/c.jpg: Empty input file"},
      {"one name for every copy", [](const TempDir&) {}, "ImgNameFormat=same\n", true,
       "出力ファイル名が重複しています: {root}/out/image/same.jpg"},
      {"thumbnails where the copies go", [](const TempDir&) {}, "SubDirName=image\n", true,
       "出力ファイル名が重複しています: {root}/out/image/a.jpg"},
      {"thumbnails where the copies go, named otherwise", [](const TempDir&) {},
       "SubDirName=./image//\n", true, "出力ファイル名が重複しています: {root}/out/./image//a.jpg"},
      {"an image folder that links to the photos",
       [](const TempDir& d) {
         d.MakeDir("out");
         fs::create_directory_symlink(d.Path("src"), d.Path("out/image"));
       },
       "", true, "画像ディレクトリが元画像のディレクトリへのリンクです: {root}/out/image"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.WriteFile("src/a.jpg", testing::MakeTestJpeg(16, 12));
    dir.WriteFile("src/b.jpg", testing::MakeTestJpeg(12, 16));
    dir.WriteFile("idx.htm", "x\n");
    dir.WriteFile("p.prj", "[InOut]\nImgSrcDir=" + dir.Path("src") +
                               "\nOutputDir=" + dir.Path("out") + "\n" + c.inout +
                               "[Template]\nIndexPage=idx.htm\n[Thumbnail]\nWidth=8\n");
    c.setup(dir);
    const auto before = TreeSnapshot(dir.Root());
    std::string message = c.message;
    message.replace(message.find("{root}"), 6, dir.Root());
    RecordingLog log;
    RunOptions options;
    options.record_folder = dir.Path("records");
    const RunRequest request = RequestFor(OpenProjectFile(dir.Path("p.prj"), log), RunSwitches{});
    const auto make = [&] { MakeRunPlan(request, log, options, nullptr, CodePage::kUtf8); };
    if (c.abort) {
      EXPECT_THAT(make, ThrowsMessage<Abort>(StrEq(message))) << c.name;
    } else {
      EXPECT_THAT(make, ThrowsMessage<Failure>(StrEq(message))) << c.name;
    }
    EXPECT_EQ(before, TreeSnapshot(dir.Root())) << c.name;
  }
}

// The photos' folder named through a link of the user's stays the photo folder: renamed where
// they stand, as the project asks.
TEST_F(RunPlanTest, PhotosNamedThroughALinkAreRenamedInPlace) {
  dir_.MakeDir("out");
  fs::rename(dir_.Path("src"), dir_.Path("out/image"));
  fs::create_directory_symlink(dir_.Path("out/image"), dir_.Path("src"));
  WriteProject("");
  EXPECT_EQ(ExportMode::kInPlace, Plan().export_mode);
  EXPECT_EQ(ExportMode::kVerify, Plan({.HtmlOnly = true}).export_mode);
}

// The record of the previous run tells which copies and thumbnails are already right; --full and
// HTML-only runs do not ask it.
TEST_F(RunPlanTest, KnowsWhatThePreviousRunLeftRight) {
  // Photos modified an hour ago have settled: their stamps can be trusted.
  for (const char* photo : {"src/a.jpg", "src/B.JPG"}) {
    const struct timespec hour_ago[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, dir_.Path(photo).c_str(), hour_ago, 0));
  }
  WriteProject("", "[Thumbnail]\nWidth=8\n");
  options_.record_folder = dir_.Path("records");
  ASSERT_EQ(RunEnd::kFinished, RunProject(dir_.Path("p.prj"), {}, log_, options_).end);
  dir_.WriteFile("out/htmsub/b.jpg", "edited by hand");

  const RunPlan again = Plan();
  ASSERT_TRUE(again.keeps_record);
  EXPECT_TRUE(again.jobs[0].copy_current && again.jobs[0].thumbnail_current);
  EXPECT_TRUE(again.jobs[1].copy_current);
  EXPECT_FALSE(again.jobs[1].thumbnail_current) << "a thumbnail changed since";
  EXPECT_FALSE(again.MakesThumbnail(again.jobs[0]));
  EXPECT_TRUE(again.MakesThumbnail(again.jobs[1]));

  for (const RunSwitches switches :
       {RunSwitches{.Incremental = false}, RunSwitches{.HtmlOnly = true}}) {
    const RunPlan plan = Plan(switches);
    for (const ImageJob& job : plan.jobs) {
      EXPECT_FALSE(job.copy_current || job.thumbnail_current) << job.source;
    }
  }
}

// Checking the folders promises exactly what making them does: a run that passes the check
// makes them, and one refused is refused with the message making them would have given.
TEST(CheckOutputFolders, AgreesWithMakingThem) {
  const struct {
    const char* name;
    const char* output;  // relative to the temp folder; "" for none
    const char* image;
    const char* sub;
    std::function<void(const TempDir&)> setup;
  } cases[] = {
      {"all new", "out", "image", "htmsub", [](const TempDir&) {}},
      {"all there", "out", "image", "htmsub",
       [](const TempDir& d) { d.MakeDir("out/image"), d.MakeDir("out/htmsub"); }},
      {"no output folder named", "", "image", "htmsub", [](const TempDir&) {}},
      {"output parent missing", "no/out", "image", "htmsub", [](const TempDir&) {}},
      {"a file where the output goes", "out", "image", "htmsub",
       [](const TempDir& d) { d.WriteFile("out", "x"); }},
      {"a dangling link where the output goes", "out", "image", "htmsub",
       [](const TempDir& d) { fs::create_symlink(d.Path("nowhere"), d.Path("out")); }},
      {"a file where the image folder goes", "out", "image", "htmsub",
       [](const TempDir& d) { d.WriteFile("out/image", "x"); }},
      {"a file where the sub folder goes", "out", "image", "htmsub",
       [](const TempDir& d) { d.WriteFile("out/htmsub", "x"); }},
      {"the sub folder inside the new image folder", "out", "image", "image/sub",
       [](const TempDir&) {}},
      {"the sub folder two levels down", "out", "image", "deep/sub", [](const TempDir&) {}},
      {"the image folder is the output folder", "out", ".", "htmsub", [](const TempDir&) {}},
      {"the sub folder named with dots", "out", "image", "./x/../htmsub/.", [](const TempDir&) {}},
      {"an output folder that links to a folder", "out", "image", "htmsub",
       [](const TempDir& d) {
         d.MakeDir("elsewhere");
         fs::create_directory_symlink(d.Path("elsewhere"), d.Path("out"));
       }},
  };
  for (const auto& c : cases) {
    std::optional<std::string> outcome[2];  // checked, made: the abort's message, if any
    for (int made = 0; made < 2; ++made) {
      TempDir dir;
      c.setup(dir);
      NameSettings names;
      names.ImgDirName = c.image;
      names.SubDirName = c.sub;
      const std::string output = *c.output ? dir.Path(c.output) + "/" : "";
      const OutputLayout layout(output, names, CodePage::kUtf8);
      try {
        if (made) {
          MakeOutputFolders(layout, CodePage::kUtf8);
        } else {
          const auto before = TreeSnapshot(dir.Root());
          CheckOutputFolders(layout, CodePage::kUtf8);
          EXPECT_EQ(before, TreeSnapshot(dir.Root())) << c.name << ": the check made something";
        }
      } catch (const Abort& abort) {
        outcome[made] = abort.what();
      }
    }
    EXPECT_EQ(outcome[1], outcome[0]) << c.name;
  }
}

}  // namespace
}  // namespace vellumix

namespace vellumix {
namespace {

// What a re-run spends on an unchanged photo is mostly decoding its metadata: the record keeps it,
// and it is taken from there only while the photo is the very file it was read from.
TEST_F(RunPlanTest, TakesAnUnchangedPhotosMetadataFromTheRecord) {
  WriteProject("");
  options_.record_folder = dir_.Path("cache");
  const struct timeval long_ago[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
  for (const char* photo : {"src/a.jpg", "src/B.JPG"}) {
    ASSERT_EQ(::utimes(dir_.Path(photo).c_str(), long_ago), 0);
  }
  dir_.MakeDir("out");
  BuildRecord record(*IdOf(dir_.Path("out")));
  PhotoMetadata recorded;
  recorded.title = "From the record";
  recorded.orientation = 6;
  record.PutPhoto(dir_.Path("src/a.jpg"), {*StampOf(dir_.Path("src/a.jpg")), MetadataText(recorded)});
  ASSERT_TRUE(SaveRecord(options_.record_folder, record));

  const auto title_of_a = [&](RunSwitches switches) {
    const RunPlan plan = Plan(switches);
    EXPECT_EQ(plan.jobs[1].metadata.title, "");  // B.JPG: nothing recorded, read from the file
    return plan.jobs[0].metadata.title;
  };
  EXPECT_EQ(title_of_a({}), "From the record");
  EXPECT_EQ(title_of_a({.HtmlOnly = true}), "From the record");
  EXPECT_EQ(title_of_a({.Incremental = false}), "");  // --full trusts no record

  // The photo changed since: its own blocks are read again.
  dir_.WriteFile("src/a.jpg", testing::MakeTestJpeg(64, 48));
  ASSERT_EQ(::utimes(dir_.Path("src/a.jpg").c_str(), long_ago), 0);
  EXPECT_EQ(title_of_a({}), "");
}

}  // namespace
}  // namespace vellumix

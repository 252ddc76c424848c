// SPDX-License-Identifier: GPL-2.0-or-later
// The window's live preview, through the real window and a browser that only records the
// address it is handed: the album served and opened once it is built, a template saved making
// the pages again and telling the browser, and every way the preview ends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QTest>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/dialogs.h"
#include "shell/preview_session.h"
#include "testing/form_fixture.h"
#include "testing/http_client.h"

namespace vellumix {
namespace {

using testing::FormTest;
using ::testing::HasSubstr;
using testing::HttpGet;
using ::testing::Not;
using testing::RawClient;

constexpr int kLimitMs = 30'000;  // only a failure limit

class FormPreviewTest : public FormTest {
 protected:
  FormPreviewTest() {
    env_.open_in_browser = [this](const std::string& target) {
      opened_.push_back(target);
      return true;
    };
    // A user who lets every build open its album: the preview's builds must not.
    dir_.WriteFile("config/vellumix/vellumix.ini", "[Option]\nOpenResult=1\n");
    env_.settings_path = dir_.Path("config/vellumix/vellumix.ini");
    AddPhotos(3);
    env_.args = {WriteProject("p.prj")};
  }

  // Starts the preview and waits until the browser has been handed the album: the port served.
  uint16_t StartPreview() {
    Find<QAction>("PreviewItem")->trigger();
    if (!QTest::qWaitFor([this] { return !opened_.empty(); }, kLimitMs)) return 0;
    const std::string& url = opened_.front();
    if (!url.starts_with("http://127.0.0.1:")) return 0;
    return static_cast<uint16_t>(std::atoi(url.c_str() + 17));
  }

  bool Stopped(uint16_t port) {
    return Find<QAction>("PreviewItem")->text() == QStringLiteral("プレビュー (&V)") &&
           Find<QWidget>("PreviewBar")->isHidden() && !RawClient(port).Connected();
  }

  std::vector<std::string> opened_;
};

TEST_F(FormPreviewTest, ServesTheAlbumAndBuildsAgainOnEverySave) {
  MakeShownForm();
  const uint16_t port = StartPreview();
  ASSERT_NE(port, 0) << ::testing::PrintToString(opened_);
  const std::string server = "http://127.0.0.1:" + std::to_string(port) + "/";
  EXPECT_EQ(opened_, std::vector<std::string>{server + "index.htm"});
  EXPECT_EQ(Find<QAction>("PreviewItem")->text(), QStringLiteral("プレビューを停止 (&V)"));
  EXPECT_TRUE(Find<QWidget>("PreviewBar")->isVisible());
  EXPECT_EQ(Find<QLabel>("PreviewLine")->text().toStdString(), "プレビュー: " + server);

  const testing::Reply index = HttpGet(port, "/index.htm");
  EXPECT_EQ(index.status, 200);
  EXPECT_THAT(index.body, HasSubstr("<body>3"));
  EXPECT_THAT(index.body, HasSubstr("EventSource"));
  EXPECT_THAT(dir_.ReadFile("album/index.htm"), Not(HasSubstr("EventSource")));

  RawClient stream(port);
  stream.Send("GET /.vellumix/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
              "\r\n\r\n");
  ASSERT_TRUE(stream.ReadUntil(": connected"));
  dir_.WriteFile("index.tpl", "<html><body>saved $TOTAL_P$</body></html>\n");
  ASSERT_TRUE(QTest::qWaitFor(
      [this] { return dir_.ReadFile("album/index.htm").find("saved 3") != std::string::npos; },
      kLimitMs));
  ASSERT_TRUE(WaitUntilIdle());
  EXPECT_TRUE(stream.ReadUntil("event: build")) << stream.Received();
  EXPECT_THAT(HttpGet(port, "/index.htm").body, HasSubstr("saved 3"));
  // The browser was handed the album once; no build opened the file itself.
  EXPECT_EQ(opened_.size(), 1u);

  Find<QAction>("PreviewItem")->trigger();
  EXPECT_TRUE(Stopped(port));
}

// The preview watches and serves the project it was started for: another project, and the
// window's end, stop it.
TEST_F(FormPreviewTest, EndsWithTheProjectAndTheWindow) {
  MakeShownForm();
  uint16_t port = StartPreview();
  ASSERT_NE(port, 0);
  ASSERT_TRUE(WaitUntilIdle());
  dialog_hooks::SetNextProjectFileAnswer(WriteProject("other.prj"));
  Find<QAction>("SelPrjItem")->trigger();
  EXPECT_TRUE(Stopped(port));

  opened_.clear();
  port = StartPreview();
  ASSERT_NE(port, 0);
  EXPECT_EQ(opened_.front().substr(opened_.front().rfind('/')), "/index.htm");
  ASSERT_TRUE(WaitUntilIdle());
  form_->close();
  EXPECT_FALSE(RawClient(port).Connected());
}

TEST(PreviewPageUrl, EscapesWhatAUrlCannotCarry) {
  const struct {
    const char* index_page;
    const char* output_dir;
    const char* url;
  } cases[] = {
      {"/a/album/index.htm", "/a/album/", "http://127.0.0.1:8000/index.htm"},
      {"/a/album/top page.html", "/a/album/", "http://127.0.0.1:8000/top%20page.html"},
      {"/a/album/\xE7\xB4\xA2\xE5\xBC\x95.htm", "/a/album/",
       "http://127.0.0.1:8000/%E7%B4%A2%E5%BC%95.htm"},
      {"/a/album/%.htm", "/a/album/", "http://127.0.0.1:8000/%25.htm"},
      {"/elsewhere/index.htm", "/a/album/", "http://127.0.0.1:8000/"},
      {"index.htm", "", "http://127.0.0.1:8000/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PreviewPageUrl("http://127.0.0.1:8000/", c.index_page, c.output_dir), c.url)
        << c.index_page;
  }
}

}  // namespace
}  // namespace vellumix

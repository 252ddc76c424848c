// SPDX-License-Identifier: GPL-2.0-or-later
// The copies an album makes of its photos keep their bytes and the source's date to two seconds
// (a DOS date), in local time; the sources themselves are left alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <ostream>

#include "testing/album_fixture.h"
#include "testing/files.h"
#include "testing/test_jpeg.h"

namespace vellumix::testing {
namespace {

struct CopyTimeCase {
  const char* name;
  const char* tz;
  std::time_t source_seconds;
  long source_nanoseconds;
  std::time_t copy_seconds;
};
void PrintTo(const CopyTimeCase& c, std::ostream* os) { *os << c.name; }

class CopyTimeTest : public AlbumTest, public ::testing::WithParamInterface<CopyTimeCase> {};

TEST_P(CopyTimeTest, CopyKeepsBytesAndTimeToTwoSeconds) {
  const CopyTimeCase& c = GetParam();
  AddSource("a.jpg", testing::MakeTestJpeg(33, 17));
  testing::SetModifiedTime(temp_.Path("src/a.jpg"), c.source_seconds, c.source_nanoseconds);
  env_.emplace_back("TZ", c.tz);
  const CliResult result = Run();
  ASSERT_EQ(result.status, 0) << result.out << result.err;

  EXPECT_EQ(Read("out/image/a.jpg"), sources_["a.jpg"]);
  const struct timespec copy = testing::StatOf(temp_.Path("out/image/a.jpg")).st_mtim;
  EXPECT_EQ(copy.tv_sec, c.copy_seconds);
  EXPECT_EQ(copy.tv_nsec, 0);
  // The source itself is left alone.
  const struct timespec source = testing::StatOf(temp_.Path("src/a.jpg")).st_mtim;
  EXPECT_EQ(source.tv_sec, c.source_seconds);
  EXPECT_EQ(source.tv_nsec, c.source_nanoseconds);
}

// 1600000000 is 2020-09-13 12:26:40 UTC. In the zone "ODD", one second east of UTC, the same
// instant reads 12:26:41 on the local clock, whose odd second is what the DOS date drops.
INSTANTIATE_TEST_SUITE_P(Times, CopyTimeTest,
                         ::testing::Values(CopyTimeCase{"OddSecondRoundsDown", "UTC0", 1600000001,
                                                        700000000, 1600000000},
                                           CopyTimeCase{"EvenSecondStays", "UTC0", 1600000002, 0,
                                                        1600000002},
                                           CopyTimeCase{"ParityOfTheLocalClock", "ODD-0:00:01",
                                                        1600000000, 0, 1599999999}),
                         CaseName<CopyTimeCase>);

TEST_F(AlbumTest, CopiesMadeSmallerGiveThePagesTheirSize) {
  AddThreeSources();
  project_.Set("InOut", "CopySize", "50");
  const CliResult result = Run();
  ASSERT_EQ(result.status, 0) << result.out << result.err;

  EXPECT_EQ(JpegSize("out/image/a.jpg"), std::pair(50, 38));
  EXPECT_EQ(JpegSize("out/image/b.jpg"), std::pair(38, 50));
  EXPECT_EQ(Read("out/image/c.jpg"), sources_["c.jpg"]);  // 40 x 30: not larger, copied as it is
  EXPECT_THAT(Read("out/sub/a.htm"),
              ::testing::HasSubstr("<img src=\"../image/a.jpg\" width=\"50\" height=\"38\">"));
  EXPECT_THAT(Read("out/index.htm"), ::testing::HasSubstr(" 50x38</td>"));
  EXPECT_THAT(Read("out/index.htm"), ::testing::HasSubstr(" 38x50</td>"));
  EXPECT_THAT(Read("out/index.htm"), ::testing::HasSubstr(" c.jpg 4 40x30</td>"));
}

}  // namespace
}  // namespace vellumix::testing

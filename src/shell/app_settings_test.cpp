// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/app_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/errors.h"
#include "testing/temp_dir.h"

namespace vellumix {
namespace {

using vellumix::testing::TempDir;

// Each case starts from a bare General section on a 1024x768 screen. The centred default is (1024
// - 600) / 2 = 212 and (768 - 400) / 2 = 184. With WinWidth=1500, left is -476 / 2 = -238.
// WinWidth=0x300 reads as 768, giving left (1024 - 768) / 2 = 128. An unreadable WinWidth or an
// empty WinState falls back to the defaults.
TEST(ReadPlacement, DefaultsMinimumAndState) {
  const struct {
    const char* general;  // lines of section General
    // These are the expected bounds and state after clamping and centring.
    int left, top, width, height;
    WindowShowState state;
  } cases[] = {
      {"", 212, 184, 600, 400, WindowShowState::kNormal},  // centred on 1024 x 768
      {"WinWidth=100\nWinHeight=100\n", 352, 264, 320, 240, WindowShowState::kNormal},
      {"WinWidth=1500\n", -238, 184, 1500, 400, WindowShowState::kNormal},
      {"WinWidth=1025\n", 0, 184, 1025, 400, WindowShowState::kNormal},  // -0.5 truncates to 0
      {"WinWidth=1027\n", -1, 184, 1027, 400, WindowShowState::kNormal},
      {"WinLeft=-50\nWinTop=9000\n", -50, 9000, 600, 400, WindowShowState::kNormal},
      {"WinState=1\n", 212, 184, 600, 400, WindowShowState::kMinimized},
      {"WinState=2\n", 212, 184, 600, 400, WindowShowState::kMaximized},
      {"WinState=3\n", 212, 184, 600, 400, WindowShowState::kNormal},
      {"WinState=-1\n", 212, 184, 600, 400, WindowShowState::kNormal},
      {"WinWidth=abc\nWinState=\n", 212, 184, 600, 400, WindowShowState::kNormal},
      {"WinWidth=0x300\n", 128, 184, 768, 400, WindowShowState::kNormal},
      // Absurd values stay within what a window system takes.
      {"WinWidth=2147483647\nWinLeft=-2147483648\n", -16777215, 184, 16777215, 400,
       WindowShowState::kNormal},
  };
  // A new TempDir for each case keeps one case's file from being read by the next.
  for (const auto& c : cases) {
    TempDir dir;
    dir.WriteFile("v.ini", std::string("[General]\n") + c.general);
    // The screen size given here is what the centred defaults in the cases are computed from.
    const WindowPlacement p = ReadPlacement(IniFile(dir.Path("v.ini")), 1024, 768);
    EXPECT_EQ(c.left, p.bounds.left) << c.general;
    EXPECT_EQ(c.top, p.bounds.top) << c.general;
    EXPECT_EQ(c.width, p.bounds.width) << c.general;
    EXPECT_EQ(c.height, p.bounds.height) << c.general;
    EXPECT_EQ(c.state, p.state) << c.general;
  }
}

// The first read of an empty file shows every default. The second reuses the same state, so each
// field must be overwritten. That read uses lowercase section and key names, an OpenResult of 7
// read as true, and an Editor that is present but empty.
TEST(ReadOptions, DefaultsAndEmptyValues) {
  TempDir dir;
  VellumixState state;
  dir.WriteFile("v.ini", "");
  ReadOptions(IniFile(dir.Path("v.ini")), "mousepad", state);
  EXPECT_FALSE(state.OpenLastPrj);
  EXPECT_FALSE(state.OpenResult);
  EXPECT_EQ("mousepad", state.Editor);
  EXPECT_EQ("", state.CompleteSound);
  EXPECT_TRUE(state.Incremental);
  EXPECT_FALSE(state.Prune);

  dir.WriteFile("v.ini",
                "[option]\nopenlastprj=1\nOpenResult=7\nEditor=\nCompleteSound=d.wav\n"
                "Incremental=0\nprune=1\n");
  ReadOptions(IniFile(dir.Path("v.ini")), "mousepad", state);
  EXPECT_TRUE(state.OpenLastPrj);
  EXPECT_TRUE(state.OpenResult);
  EXPECT_EQ("", state.Editor) << "a present but empty Editor means no editor";
  EXPECT_EQ("d.wav", state.CompleteSound);
  EXPECT_FALSE(state.Incremental);
  EXPECT_TRUE(state.Prune);
}

// The file goes into two folders that do not yet exist. The expected text has CRLF line ends,
// General's six keys first in write order, then Option's six. The empty CompleteSound is still
// written as a key with no value.
TEST(WriteSettings, WritesTwelveKeysInOrderIntoANewFolder) {
  TempDir dir;
  VellumixState state;
  state.ProjectPath = "/p/trip.prj";
  state.Editor = "kate";
  state.OpenResult = true;
  state.Incremental = false;
  state.Prune = true;
  IniFile settings(dir.Path("new/deeper/vellumix.ini"));
  // The aggregate's fields run left, top, width, height. kMaximized is stored as 2.
  WriteSettings(settings, WindowShowState::kMaximized, WindowBounds{10, 20, 640, 480}, state);
  EXPECT_EQ(
      "[General]\r\nWinState=2\r\nWinLeft=10\r\nWinTop=20\r\nWinWidth=640\r\nWinHeight=480\r\n"
      "LastProject=/p/trip.prj\r\n[Option]\r\nOpenLastPrj=0\r\nOpenResult=1\r\nEditor=kate\r\n"
      "CompleteSound=\r\nIncremental=0\r\nPrune=1\r\n",
      dir.ReadFile("new/deeper/vellumix.ini"));
}

// With nullopt the stored WinLeft and WinWidth survive. WinState is read with a default of -1, so
// the 0 proves kNormal was written.
TEST(WriteSettings, UnknownPlacementKeepsTheStoredRectangle) {
  TempDir dir;
  dir.WriteFile("v.ini", "[General]\nWinLeft=5\nWinWidth=700\n");
  IniFile settings(dir.Path("v.ini"));
  WriteSettings(settings, WindowShowState::kNormal, std::nullopt, VellumixState());
  EXPECT_EQ(5, settings.ReadInteger("General", "WinLeft", 0));
  EXPECT_EQ(700, settings.ReadInteger("General", "WinWidth", 0));
  EXPECT_EQ(0, settings.ReadInteger("General", "WinState", -1));
}

// A directory at the file's path makes the first write fail. The message is the path, the fixed
// text from the header and the system's reason.
TEST(WriteSettings, FailureNamesTheFile) {
  TempDir dir;
  dir.MakeDir("v.ini");  // a folder where the file must go
  IniFile settings(dir.Path("v.ini"));
  // ThrowsMessage takes a callable, so the call is wrapped in a lambda.
  EXPECT_THAT(
      [&] { WriteSettings(settings, WindowShowState::kNormal, std::nullopt, VellumixState()); },
      ::testing::ThrowsMessage<Failure>(
          ::testing::StrEq(dir.Path("v.ini") + " に書き込めません: Is a directory")));
}

}  // namespace
}  // namespace vellumix

// SPDX-License-Identifier: GPL-2.0-or-later
// VellumixState is what the main window holds for the album builder: the open project, the
// folders read from it, the application options, the run flags, the outcome of the last run and
// what the window shows. The window (and vellumix-cli) owns one. OpenProject and the start and
// finish of a build run read and write it on the owner's thread; the run in between works on
// values taken from it and never touches it. Field names are the key names of the project and
// settings files, so a reader can match them to the files.
#pragma once

#include <memory>
#include <string>

#include "platform/ini_file.h"
#include "platform/line_list.h"

namespace vellumix {

inline constexpr std::string_view kApplicationTitle = "Vellumix";

struct VellumixState {
  std::unique_ptr<IniFile> ProjectIni;  // none until a project is opened
  std::string ProjectPath;
  std::string ProjectDir;  // folder of the project file, ending with "/"; "" for a bare name

  // Template paths as resolved during the last run.
  std::string IndexPage;
  std::string ImagePage;
  std::string MenuPage;
  std::string BlankPage;

  // Section InOut as OpenProject read it. The two folders are empty or end with "/".
  std::string ImgSrcDir;
  std::string OutputDir;
  bool NameUpperCase = false;

  // Application options (the settings file).
  bool OpenLastPrj = false;
  bool OpenResult = false;
  std::string Editor;
  std::string CompleteSound;
  bool Incremental = true;  // a run leaves thumbnails and copies alone that are already right

  bool HtmlOnly = false;  // the next run writes pages only; cleared by every run
  LineList SourceImages;  // full paths of the source images of the last run, sorted
  bool AutoRun = false;
  std::string LastError;  // "エラー: " + message after an aborted run, else ""

  // What the window shows.
  std::string Caption = std::string(kApplicationTitle);
  bool ExecBtnEnabled = false;
  bool MenuBtnEnabled = true;
};

}  // namespace vellumix

// SPDX-License-Identifier: GPL-2.0-or-later
// VellumixState is what the main window holds: the open project, the folders read from it, the
// application options, the run flags, the outcome of the last run and what the window shows. The
// window owns one; the builder never sees it. Opening a project and the start and finish of a
// build run (run_state.h) read and write it on the window's thread; the run in between works on a
// request taken from it. Field names are the key names of the project and settings files, so a
// reader can match them to the files.
#pragma once

#include <memory>
#include <string>

#include "platform/ini_file.h"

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
  bool Prune = false;  // a finished run removes what an earlier run wrote and it no longer makes

  bool HtmlOnly = false;  // the next run writes pages only; cleared by every run
  bool AutoRun = false;
  std::string LastError;  // "エラー: " + message after an aborted run, else ""

  // What the window shows.
  std::string Caption = std::string(kApplicationTitle);
  bool ExecBtnEnabled = false;
  bool MenuBtnEnabled = true;
};

}  // namespace vellumix

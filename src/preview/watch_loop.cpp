// SPDX-License-Identifier: GPL-2.0-or-later
#include "preview/watch_loop.h"

#include <exception>
#include <optional>
#include <utility>

#include "builder/open_project.h"
#include "platform/code_page.h"
#include "platform/errors.h"
#include "platform/ini_file.h"
#include "platform/translation.h"
#include "preview/build_schedule.h"
#include "preview/change_watcher.h"

namespace vellumix {
namespace {

// The templates the project names, resolved as a run resolves them: what the first build will
// read, before any build has said so.
TemplatePaths NamedTemplates(const OpenedProject& project, CodePage cp) {
  const IniFile ini(project.ProjectPath);
  TemplatePaths paths;
  for (auto [key, path] :
       {std::pair{"IndexPage", &paths.IndexPage}, std::pair{"ImagePage", &paths.ImagePage},
        std::pair{"MenuPage", &paths.MenuPage}, std::pair{"BlankPage", &paths.BlankPage}}) {
    const std::string named = ini.ReadString("Template", key, "");
    if (!named.empty()) *path = ResolveTemplatePath(named, project.ProjectDir, cp);
  }
  return paths;
}

void LogNotices(ChangeWatcher& watcher, RunLog& log) {
  for (const std::string& notice : watcher.TakeNotices()) log.AddLine(notice);
}

}  // namespace

WatchTargets ProjectWatchTargets(const std::string& project_path, const TemplatePaths* built,
                                 CodePage cp) {
  SilentLog silent;
  const OpenedProject project = OpenProjectFile(project_path, silent, cp);
  const TemplatePaths named = NamedTemplates(project, cp);
  const TemplatePaths resolved = built != nullptr ? *built : TemplatePaths{};
  WatchTargets targets;
  targets.project_file = project_path;
  targets.photo_folder = project.folders.ImgSrcDir;
  targets.output_folder = project.folders.OutputDir;
  for (const auto& [mine, theirs] : {std::pair{&resolved.IndexPage, &named.IndexPage},
                                     std::pair{&resolved.ImagePage, &named.ImagePage},
                                     std::pair{&resolved.MenuPage, &named.MenuPage},
                                     std::pair{&resolved.BlankPage, &named.BlankPage}}) {
    const std::string& path = mine->empty() ? *theirs : *mine;
    if (!path.empty()) targets.templates.push_back(path);
  }
  return targets;
}

std::string ChangeLine(const std::vector<std::string>& changed, CodePage cp) {
  constexpr size_t kShown = 3;
  std::string names;
  for (size_t i = 0; i < changed.size() && i < kShown; ++i) {
    if (i > 0) names += ", ";
    names += changed[i];
  }
  if (changed.size() > kShown) {
    const size_t others = changed.size() - kShown;
    names = FormatMessage(TrN("%s ほか %d 件", "%s ほか %d 件", others),
                          {names, std::to_string(others)}, cp);
  }
  return FormatMessage(Tr("==== 変更: %s ===="), {names}, cp);
}

void WatchProject(const std::string& project_path, const RunSwitches& switches, RunLog& log,
                  const RunOptions& options, CodePage cp, const std::atomic<bool>& stop,
                  const WatchHooks& hooks, std::chrono::milliseconds quiet) {
  ChangeWatcher watcher(cp);
  PreviewSchedule schedule;
  schedule.Changed(Rebuild::kAlbum);       // the first build
  std::optional<TemplatePaths> templates;  // as the last build that ended resolved them
  WatchTargets targets = ProjectWatchTargets(project_path, nullptr, cp);
  std::vector<std::string> changed;
  bool first = true;
  while (!stop.load()) {
    // Watched before the build reads anything, so that a save during the build is queued.
    watcher.Watch(targets);
    LogNotices(watcher, log);
    if (!first) log.AddLine(ChangeLine(changed, cp));
    first = false;
    RunSwitches these = switches;
    if (schedule.TakeDue() == Rebuild::kPages) these.HtmlOnly = true;
    RunOptions run_options = options;
    run_options.preview = schedule.Started(these.HtmlOnly);
    // A template saved: the page in the browser comes first, so that it shows the change at once.
    if (these.HtmlOnly && hooks.shown_pages && hooks.shown_pages_ready) {
      run_options.preview.shown_pages = hooks.shown_pages();
      run_options.preview.shown_pages_ready = hooks.shown_pages_ready;
    }
    // No other thread hears of changes here: a build of the pages asks the watcher itself. A look
    // costs a read that finds nothing, next to a page written for each.
    if (these.HtmlOnly) {
      run_options.preview.superseded = [&watcher] { return watcher.ChangePending(); };
    }
    try {
      const RunResult result = RunProject(project_path, these, log, run_options, cp);
      schedule.Ended(result);
      templates = result.templates;
      targets = ProjectWatchTargets(project_path, &*templates, cp);
      if (hooks.built) hooks.built(result, targets.output_folder);
    } catch (const std::exception& error) {
      // Failure and anything else a run lets through alike: the user fixes it and saves again.
      schedule.Ended(std::nullopt);
      targets = ProjectWatchTargets(project_path, templates ? &*templates : nullptr, cp);
      if (hooks.failed) hooks.failed(error.what());
    }
    watcher.Watch(targets);
    const Rebuild rebuild = watcher.Wait(quiet, stop, changed, [&] { LogNotices(watcher, log); });
    LogNotices(watcher, log);
    if (rebuild == Rebuild::kNone) return;
    schedule.Changed(rebuild);
  }
}

}  // namespace vellumix

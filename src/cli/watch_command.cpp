// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/watch_command.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

#include "builder/open_project.h"
#include "builder/run_log.h"
#include "platform/errors.h"
#include "platform/translation.h"
#include "preview/watch_loop.h"

namespace vellumix {

namespace {

void SayOnStandardError(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

// The output folder the project names now, where the server looks for the album.
std::string OutputFolderOf(const std::string& project, CodePage cp) {
  SilentLog silent;
  return OpenProjectFile(project, silent, cp).folders.OutputDir;
}

}  // namespace

int WatchCommand(const WatchRequest& request, CliLog& log, ProgressLine* progress,
                 const std::atomic<bool>& stop, CodePage cp) {
  std::unique_ptr<AlbumServer> server;
  if (request.serve) {
    try {
      server =
          std::make_unique<AlbumServer>(OutputFolderOf(request.project, cp), *request.serve, cp);
    } catch (const Failure& failure) {
      SayOnStandardError(failure.what());
      return 2;
    }
    SayOnStandardError(FormatMessage(Tr("プレビュー: %s"), {server->Url()}, cp));
    if (!IsLoopbackAddress(request.serve->host)) {
      SayOnStandardError(
          FormatMessage(Tr("注意: このアルバムはネットワーク上のほかの機器からも見えます (%s)"),
                        {server->Url()}, cp));
    }
  }

  WatchHooks hooks;
  hooks.built = [&](const RunResult&, const std::string& output_folder) {
    log.Flush();  // the whole build's log is out before the browsers reload
    if (progress) progress->Clear();
    if (server) {
      server->SetRoot(output_folder);
      server->AnnounceBuild();
    }
  };
  // The pages the browsers show, asked for before a build of the pages (both hooks run on the
  // loop's thread): those pages reload as soon as they are written, and not again at the end.
  std::vector<std::string> shown;
  if (server) {
    hooks.shown_pages = [&] { return shown = server->ShownPages(); };
    hooks.shown_pages_ready = [&] { server->AnnounceShownPages(shown); };
  }
  hooks.failed = [&](const std::string& message) {
    log.Flush();
    if (progress) progress->Clear();
    SayOnStandardError(message);
  };
  RunOptions options = UserRunOptions(&stop);
  try {
    WatchProject(request.project, request.switches, log, options, cp, stop, hooks);
    log.Flush();
  } catch (const std::exception& failure) {
    if (progress) progress->Clear();
    SayOnStandardError(failure.what());
    return 2;
  }
  if (progress) progress->Clear();
  return 0;
}

}  // namespace vellumix

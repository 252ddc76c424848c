// SPDX-License-Identifier: GPL-2.0-or-later
#include "builder/run_request.h"

#include <algorithm>
#include <thread>

#include "builder/build_record.h"
#include "builder/open_project.h"

namespace vellumix {

// Copies the project path, its folder and the folders section's settings; OpenResult and
// CompleteSound keep their defaults, so the request carries no completion actions.
RunRequest RequestFor(const OpenedProject& project, const RunSwitches& switches) {
  RunRequest request;
  request.ProjectPath = project.ProjectPath;
  request.ProjectDir = project.ProjectDir;
  request.ImgSrcDir = project.folders.ImgSrcDir;
  request.OutputDir = project.folders.OutputDir;
  request.NameUpperCase = project.folders.NameUpperCase;
  request.switches = switches;
  return request;
}

// hardware_concurrency() returns 0 when the core count is unknown; max keeps at least one worker.
size_t DefaultWorkerThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

// The preview part stays empty here.
RunOptions UserRunOptions(const std::atomic<bool>* stop) {
  RunOptions options;
  options.threads = DefaultWorkerThreads();
  options.stop = stop;
  options.record_folder = DefaultRecordFolder();
  return options;
}

}  // namespace vellumix

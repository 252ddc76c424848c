// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/check_command.h"

#include <vector>

#include "builder/project_check.h"
#include "platform/errors.h"

namespace vellumix {

CommandReport CheckCommand(const std::string& project_path, CodePage cp) {
  CommandReport report;
  std::vector<CheckFinding> findings;
  try {
    // Only a thrown Failure reaches the status 2 path. Any returned list, empty included, means
    // the project was read and checked.
    findings = CheckProject(project_path, cp);
  } catch (const Failure& failure) {
    report.status = 2;
    report.error = std::string(failure.what()) + "\n";
    return report;
  }
  // Each finding gets its own newline, so `out` stays empty exactly when status is 0.
  for (const CheckFinding& finding : findings) report.out += FindingLine(finding) + "\n";
  report.status = findings.empty() ? 0 : 1;
  return report;
}

}  // namespace vellumix

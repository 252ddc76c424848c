// SPDX-License-Identifier: GPL-2.0-or-later
// A folder's whole tree as a value: what a run that promises to write nothing must leave exactly
// as it was.
#pragma once

#include <map>
#include <string>

namespace vellumix::testing {

// Every entry under `root` (links not followed), by its path relative to `root`, with its type,
// permission bits, size and modification and change times: equal snapshots mean nothing was
// made, removed, written, renamed or touched.
std::map<std::string, std::string> TreeSnapshot(const std::string& root);

}  // namespace vellumix::testing

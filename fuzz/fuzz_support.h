// SPDX-License-Identifier: GPL-2.0-or-later
// What the libFuzzer targets share: one scratch folder per fuzzer process, the process-wide code
// page that IniFile reads, and the cutting of one input into the several texts a target needs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/code_page.h"

namespace vellumix::fuzz {

// Stops the fuzzer with a report when a property that must hold for every input does not, so
// that libFuzzer keeps the input as a crash like any sanitizer finding.
#define FUZZ_CHECK(condition) \
  ((condition) ? (void)0 : ::vellumix::fuzz::CheckFailed(#condition, __FILE__, __LINE__))
[[noreturn]] void CheckFailed(const char* condition, const char* file, int line);

// A fresh folder, made on the first call and removed when the process exits normally; its path
// without a trailing "/". It lies on a memory file system where there is one, since IniFile
// syncs every file it writes and a disk would make that the whole cost of a run.
const std::string& ScratchDir();

// Writes `bytes` to ScratchDir() + "/" + name, replacing the file. Aborts on failure: the
// fuzzer's own files must always be writable.
std::string WriteScratchFile(std::string_view name, std::string_view bytes);

// Makes `cp` the process's active code page (what IniFile and every default argument use).
void UseCodePage(CodePage cp);

// True when some byte of `text` would open a double-byte character under CP932, i.e. when the
// two code pages can treat `text` differently at all.
bool HasCp932LeadByte(std::string_view text);

// `data` cut at each `separator` byte into at most `max_parts` parts; the last part keeps the
// rest, separators included. Missing parts are empty.
std::vector<std::string_view> SplitParts(std::string_view data, char separator, size_t max_parts);

// The lines of `text` split at LF, each cut to `max_line` bytes, at most `max_lines` of them.
std::vector<std::string> SplitLines(std::string_view text, size_t max_line, size_t max_lines);

}  // namespace vellumix::fuzz

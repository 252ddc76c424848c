// SPDX-License-Identifier: GPL-2.0-or-later
#include "fuzz_support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace vellumix::fuzz {

// Uses abort rather than exit, so atexit handlers do not run and the scratch folder of a failing
// run stays on disk.
void CheckFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", file, line, condition);
  std::abort();
}

namespace {

// Falls back to TMPDIR when /dev/shm is not writable, and to /tmp when TMPDIR is unset or empty.
// Any failure to create the folder aborts the fuzzer.
std::string MakeScratchDir() {
  // /dev/shm first: INI writes fsync, which on a disk costs milliseconds per run.
  std::string base = "/dev/shm";
  if (access(base.c_str(), W_OK) != 0) {
    const char* tmp = std::getenv("TMPDIR");
    base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  }
  std::string pattern = base + "/vellumix-fuzz-XXXXXX";
  // mkdtemp replaces the six X characters in the buffer itself, so on success pattern already
  // holds the created folder's path.
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror(pattern.c_str());
    std::abort();
  }
  return pattern;
}

// The error_code overload keeps a failed removal during exit from throwing out of an atexit
// handler.
void RemoveScratchDir() {
  std::error_code ignored;
  std::filesystem::remove_all(ScratchDir(), ignored);
}

}  // namespace

// The first call creates the folder and registers its removal, so removal is registered only once
// a folder exists.
const std::string& ScratchDir() {
  // Never destroyed: the exit handler that removes the folder runs after static destructors.
  static const std::string* const dir = [] {
    auto* made = new std::string(MakeScratchDir());
    std::atexit(RemoveScratchDir);
    return made;
  }();
  return *dir;
}

std::string WriteScratchFile(std::string_view name, std::string_view bytes) {
  std::string path = ScratchDir() + "/" + std::string(name);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
      std::fclose(file) != 0) {
    std::perror(path.c_str());
    std::abort();
  }
  return path;
}

// Starts empty, so the first call always sets the code page. A second UseCodePage(kCp932) in a row
// returns early.
void UseCodePage(CodePage cp) {
  // SetUpCodePage is the one way to set it; it also adopts the locale, so it is called only on
  // a change.
  static std::optional<CodePage> current;
  if (current == cp) return;
  setenv("VELLUMIX_CODEPAGE", cp == CodePage::kCp932 ? "932" : "utf-8", 1);
  const CodePage chosen = SetUpCodePage();
  // Confirms that SetUpCodePage took the value from the environment variable just set.
  FUZZ_CHECK(chosen == cp);
  current = cp;
}

bool HasCp932LeadByte(std::string_view text) {
  for (const char c : text) {
    if (IsLeadByte(static_cast<unsigned char>(c), CodePage::kCp932)) return true;
  }
  return false;
}

// For "a,b,c,d" with ',' and max_parts 3, the loop stops after "a" and "b", and "c,d" becomes the
// last part. resize pads short results with empty views. With max_parts 0 the result is empty.
std::vector<std::string_view> SplitParts(std::string_view data, char separator, size_t max_parts) {
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < max_parts) {
    const size_t cut = data.find(separator);
    if (cut == std::string_view::npos) break;
    parts.push_back(data.substr(0, cut));
    data.remove_prefix(cut + 1);
  }
  parts.push_back(data);
  parts.resize(max_parts);
  return parts;
}

// A final line without LF is still cut to max_line, because min with npos yields max_line. A
// trailing LF adds no empty line. The rest of an overlong line is skipped, not carried into a new
// line.
std::vector<std::string> SplitLines(std::string_view text, size_t max_line, size_t max_lines) {
  std::vector<std::string> lines;
  while (!text.empty() && lines.size() < max_lines) {
    const size_t cut = text.find('\n');
    lines.emplace_back(text.substr(0, std::min(cut, max_line)));
    if (cut == std::string_view::npos) break;
    text.remove_prefix(cut + 1);
  }
  return lines;
}

}  // namespace vellumix::fuzz

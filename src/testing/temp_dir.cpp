// SPDX-License-Identifier: GPL-2.0-or-later
#include "testing/temp_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "testing/files.h"

namespace vellumix::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "vellumix-test-XXXXXX").string();
  // mkdtemp replaces the X's in place with a unique name and creates the directory. It writes
  // through data(), which is writable since C++17.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing, and a failed removal is ignored.
  fs::remove_all(root_, ignored);
}

std::string TempDir::Path(std::string_view relative) const {
  // The two parts are joined with "/" and nothing else, so `relative` is used as given.
  return root_ + "/" + std::string(relative);
}

void TempDir::WriteFile(std::string_view relative, std::string_view bytes) const {
  fs::path path = Path(relative);
  // The parent folders are created first so that nested paths work; create_directories throws if
  // it cannot create them.
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream is checked after writing, so both a failed open and a failed write throw.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string TempDir::ReadFile(std::string_view relative) const {
  return ReadWholeFile(Path(relative));
}

void TempDir::MakeDir(std::string_view relative) const { fs::create_directories(Path(relative)); }

bool TempDir::Exists(std::string_view relative) const {
  std::error_code ignored;
  // Both an error and a missing entry give false.
  return fs::exists(Path(relative), ignored);
}

}  // namespace vellumix::testing

// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/cli_log.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/errors.h"

namespace vellumix {

void WriteAndFlush(std::FILE* out, const std::string& name, std::string_view text) {
  errno = 0;
  // A fully buffered stream (a file, /dev/full) only fails once it is flushed, so every result
  // counts, the flush's above all.
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size() &&
                       std::fflush(out) == 0 && !std::ferror(out);
  if (written) return;
  const int error = errno != 0 ? errno : EIO;
  std::clearerr(out);
  throw Failure(name + ": " + std::strerror(error));
}

CliLog::~CliLog() {
  try {
    Flush();
  } catch (const Failure&) {
  }
}

void CliLog::AddLine(std::string_view line) {
  Flush();
  pending_ = std::string(line);
}

void CliLog::AppendToLastLine(std::string_view text) {
  if (!pending_) pending_.emplace();
  *pending_ += text;
}

void CliLog::Flush() {
  if (!pending_) return;
  std::string line = std::move(*pending_);
  pending_.reset();
  line += '\n';
  if (progress_ != nullptr) progress_->BeforeOutput();
  WriteAndFlush(out_, name_, line);  // a script watching the output sees each image as it is done
  if (progress_ != nullptr) progress_->AfterOutput();
}

}  // namespace vellumix

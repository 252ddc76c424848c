// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/jpeg_errors.h"

#include <csetjmp>

namespace vellumix {
namespace {

void ErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Warnings (corrupt data, a truncated file) are counted and otherwise ignored: the decoder fills
// what is missing and the picture is still usable. Nothing is ever written to stderr.
void EmitMessage(j_common_ptr cinfo, int msg_level) {
  if (msg_level < 0) ++cinfo->err->num_warnings;
}

void OutputMessage(j_common_ptr) {}

}  // namespace

void InitJpegErrorManager(JpegErrorManager* err) {
  jpeg_std_error(&err->pub);
  err->pub.error_exit = ErrorExit;
  err->pub.emit_message = EmitMessage;
  err->pub.output_message = OutputMessage;
  err->message[0] = '\0';
}

}  // namespace vellumix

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

// Warnings (corrupt data, a truncated file) and trace messages are dropped: the decoder fills
// what is missing and the picture is still usable, and no caller asks how many there were.
void EmitMessage(j_common_ptr, int) {}

// Nothing is ever written to stderr, whoever asks libjpeg to.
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

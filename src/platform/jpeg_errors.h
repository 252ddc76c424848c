// SPDX-License-Identifier: GPL-2.0-or-later
// How the JPEG decoder (jpeg_image.cpp) and encoder (jpeg_encoder.cpp) keep libjpeg's errors
// from ending the process: a fatal error longjmps back to RunGuarded() with libjpeg's message,
// and the C++ caller throws Failure once RunGuarded() has returned; warnings are dropped and
// nothing is ever written to stderr. For those two .cpp files only: it brings in jpeglib.h.
#pragma once

#include <csetjmp>
#include <cstdio>
#include <string>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace vellumix {

// libjpeg's error manager, extended with the way back to RunGuarded() and the formatted message.
struct JpegErrorManager {
  jpeg_error_mgr pub;  // first, so that cinfo->err can be cast back to JpegErrorManager
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Sets up `err` as libjpeg's error manager: fatal errors format their message into
// err->message and jump back to the RunGuarded() running at the time.
void InitJpegErrorManager(JpegErrorManager* err);

// The only function that calls setjmp. A fatal libjpeg error longjmps back here from inside
// `body`, so `body` and everything it calls hold only trivially destructible locals; the job
// (libjpeg's structs and plain pointers, its JpegErrorManager as the member `err`) lives with the
// C++ caller, which cleans up and throws once this has returned false. A job goes through
// several calls (header, start, each row); each call sets the jump anew.
template <typename Job>
bool RunGuarded(Job* job, void (*body)(Job*)) {
  if (setjmp(job->err.jump) != 0) return false;
  body(job);
  return true;
}

// `message` after "<name>: ", or alone when there is no name.
inline std::string Named(const std::string& name, const std::string& message) {
  return name.empty() ? message : name + ": " + message;
}

}  // namespace vellumix

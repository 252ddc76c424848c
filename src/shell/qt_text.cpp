// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/qt_text.h"

#include <iconv.h>

#include <cerrno>
#include <string>

namespace vellumix {

namespace {

// CP932 to UTF-8 through iconv, one replacement character for each byte iconv rejects.
std::string Cp932ToUtf8(std::string_view bytes) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(bytes);
  std::string in(bytes);
  std::string out;
  char* in_ptr = in.data();
  size_t in_left = in.size();
  char buffer[256];
  while (in_left > 0) {
    char* out_ptr = buffer;
    size_t out_left = sizeof buffer;
    const size_t result = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
    out.append(buffer, static_cast<size_t>(out_ptr - buffer));
    if (result == static_cast<size_t>(-1) && errno != E2BIG) {
      // EILSEQ, or EINVAL for a lead byte cut off at the end: skip one byte and go on.
      out += "\xEF\xBF\xBD";
      ++in_ptr;
      --in_left;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace

QString ToQString(std::string_view bytes, CodePage cp) {
  if (cp == CodePage::kCp932) {
    const std::string utf8 = Cp932ToUtf8(bytes);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  }
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string FromQString(const QString& text, CodePage cp) {
  const QByteArray utf8 = text.toUtf8();
  return Native(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), cp);
}

}  // namespace vellumix

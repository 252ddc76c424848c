// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/qt_text.h"

#include <string>

#include "platform/translation.h"

namespace vellumix {

// Two steps: ToUtf8 converts the code page's bytes to UTF-8, then Qt decodes that UTF-8.
QString ToQString(std::string_view bytes, CodePage cp) {
  const std::string utf8 = ToUtf8(bytes, cp);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string FromQString(const QString& text, CodePage cp) {
  // The reverse trip: Qt encodes to UTF-8, then Native converts the UTF-8 into the code page.
  const QByteArray utf8 = text.toUtf8();
  return Native(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), cp);
}

QString TrQ(const char* japanese) { return QString::fromUtf8(Tr(japanese)); }

QString TrNQ(const char* japanese, const char* japanese_plural, long n) {
  return QString::fromUtf8(TrN(japanese, japanese_plural, static_cast<unsigned long>(n)));
}

}  // namespace vellumix

// SPDX-License-Identifier: GPL-2.0-or-later
// LogPane is the log of the main window (LogMemo): a read-only text pane whose lines are the
// build run's log lines. It keeps the last line in view as lines arrive, unless the user has
// scrolled up to read something, and never moves the user's own selection.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <cstddef>

namespace vellumix {

class LogPane : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit LogPane(QWidget* parent = nullptr);

  // Empties the log.
  void Clear();
  // Adds `line` as the new last line (an empty line too).
  void AddLine(const QString& line);
  // Extends the last line by `text`; adds it as a line when the log is empty.
  void AppendToLastLine(const QString& text);
  // The number of lines added since the last Clear.
  size_t LineCount() const { return lines_; }

 private:
  bool AtEnd() const;
  void KeepEndInView(bool was_at_end);

  size_t lines_ = 0;
};

}  // namespace vellumix

// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/log_pane.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

namespace vellumix {

LogPane::LogPane(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setFocusPolicy(Qt::NoFocus);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setUndoRedoEnabled(false);
}

void LogPane::Clear() {
  clear();
  lines_ = 0;
}

void LogPane::AddLine(const QString& line) {
  const bool was_at_end = AtEnd();
  // A cursor of our own: the user's selection stays where it is.
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  // The document always holds one block; the first line goes into it, so that an empty first
  // line still counts as a line of its own.
  if (lines_ > 0) cursor.insertBlock();
  cursor.insertText(line);
  ++lines_;
  KeepEndInView(was_at_end);
}

void LogPane::AppendToLastLine(const QString& text) {
  if (lines_ == 0) {
    AddLine(text);
    return;
  }
  const bool was_at_end = AtEnd();
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(text);
  KeepEndInView(was_at_end);
}

bool LogPane::AtEnd() const {
  const QScrollBar* bar = verticalScrollBar();
  return bar->value() >= bar->maximum();
}

void LogPane::KeepEndInView(bool was_at_end) {
  if (was_at_end) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

}  // namespace vellumix

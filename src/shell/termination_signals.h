// SPDX-License-Identifier: GPL-2.0-or-later
// TerminationSignals brings the signals that ask the program to end (SIGTERM when the session
// ends, SIGINT from a terminal's Ctrl+C, SIGHUP when the terminal goes) into the event loop, so
// that they end it the way closing the window does, instead of killing it in the middle of a
// write. A signal handler may do next to nothing: it writes one byte into a pipe, whose other
// end the event loop watches, and the rest happens on the GUI thread.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace vellumix {

class TerminationSignals : public QObject {
  Q_OBJECT

 public:
  // Catches the three signals from now on; `on_signal` is called on the thread that made this
  // object, from its event loop, once for every signal (signals that arrive before it runs may
  // count as one). REQUIRES: made on a thread with an event loop; at most one exists at a time.
  explicit TerminationSignals(std::function<void()> on_signal, QObject* parent = nullptr);
  // Gives the signals back their earlier handling.
  ~TerminationSignals() override;
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

 private:
  void Drain();

  std::function<void()> on_signal_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace vellumix

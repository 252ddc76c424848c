// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <utility>

namespace vellumix {

namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

// The pipe's ends: the handler writes, the event loop reads. Plain ints, since a handler may
// touch nothing else.
volatile sig_atomic_t write_end = -1;
int read_end = -1;
std::array<struct sigaction, kSignals.size()> previous{};

extern "C" void OnTerminationSignal(int /*signal_number*/) {
  const int saved_errno = errno;  // the interrupted code may be about to read it
  const char byte = 1;
  // A full pipe already holds a wake-up, which is all this one would have been.
  [[maybe_unused]] const ssize_t ignored = ::write(write_end, &byte, 1);
  errno = saved_errno;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> on_signal, QObject* parent)
    : QObject(parent), on_signal_(std::move(on_signal)) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;  // the signals keep their usual effect
  read_end = fds[0];
  write_end = fds[1];
  notifier_ = new QSocketNotifier(read_end, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { Drain(); });
  struct sigaction action = {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls go on, so that nothing in the program sees EINTR because of this.
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &action, &previous[i]);
}

TerminationSignals::~TerminationSignals() {
  if (notifier_ == nullptr) return;
  for (size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &previous[i], nullptr);
  delete notifier_;
  ::close(read_end);
  ::close(write_end);
  read_end = -1;
  write_end = -1;
}

void TerminationSignals::Drain() {
  char bytes[64];
  while (::read(read_end, bytes, sizeof bytes) > 0) {
  }
  on_signal_();
}

}  // namespace vellumix

/*
 * Each watched signal's handler writes the signal number as one byte into one end of a
 * process-wide socket pair. A QSocketNotifier on the other end reads that byte on the event loop
 * and emits received with it.
 */
#include "gateway/support/unix_signals.h"

#include <sys/socket.h>
#include <unistd.h>
#include <csignal>

namespace velatto::backend {

namespace {

int pipeEnds[2] = {-1, -1};

void forwardSignal(int signalNumber) {
  const unsigned char byte = static_cast<unsigned char>(signalNumber);
  [[maybe_unused]] const ssize_t written = ::write(pipeEnds[0], &byte, 1);
}

}  // namespace

UnixSignalWatcher::UnixSignalWatcher(std::initializer_list<int> signalNumbers) {
  // The pair is created only while pipeEnds[0] is still -1. If socketpair fails, the constructor
  // returns with no notifier and installs no handlers.
  if (pipeEnds[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, pipeEnds) != 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(pipeEnds[1], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
    unsigned char byte = 0;
    if (::read(pipeEnds[1], &byte, 1) == 1) emit received(byte);
  });
  for (const int signalNumber : signalNumbers) {
    struct sigaction action {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume rather than fail with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(signalNumber, &action, nullptr);
  }
}

UnixSignalWatcher::~UnixSignalWatcher() = default;

}  // namespace velatto::backend

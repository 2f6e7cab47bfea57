/*
 * Waits for signals on one thread that polls two descriptors: a signalfd for the blocked signals
 * and a pipe for bytes from Deliver and the destructor. On the pipe a zero byte means stop and
 * another value is a signal number. The static Deliver finds the pipe through liveWake, which
 * holds one descriptor, so one guard should live at a time. Construct it before other threads
 * start.
 */
#include "tools/signal_guard.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

namespace cli {

namespace {
// The write end of the live guard's wake pipe, for Deliver; -1 when none lives.
std::atomic<int> liveWake{-1};
}  // namespace

SignalGuard::SignalGuard(std::function<void(int)> onSignal) : onSignal_(std::move(onSignal)) {
  sigemptyset(&blocked_);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&blocked_, s);
  // Threads started from here on inherit the mask, so only the guard's thread sees them.
  pthread_sigmask(SIG_BLOCK, &blocked_, &previous_);
  // A signalfd reports only signals that are blocked; otherwise their default action is taken
  // first.
  signalFd_ = ::signalfd(-1, &blocked_, SFD_CLOEXEC);
  int pipeFds[2] = {-1, -1};
  if (::pipe2(pipeFds, O_CLOEXEC) == 0) {
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
  }
  if (signalFd_ < 0 || wakeWrite_ < 0) {
    // Without a way to wait for them the signals keep their default action.
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    return;
  }
  try {
    waiter_ = std::thread([this] { Wait(); });
    // Set only once the thread runs, so Deliver does not write to a pipe that nobody reads.
    liveWake = wakeWrite_;
  } catch (const std::system_error&) {
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
}

// The order matters: Deliver is cut off, the thread is stopped and joined, and only then are the
// descriptors it polls closed.
SignalGuard::~SignalGuard() {
  liveWake = -1;
  if (waiter_.joinable()) {
    const unsigned char stop = 0;
    while (::write(wakeWrite_, &stop, 1) < 0 && errno == EINTR) {
    }
    waiter_.join();
  }
  for (int fd : {signalFd_, wakeRead_, wakeWrite_}) {
    if (fd >= 0) ::close(fd);
  }
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void SignalGuard::Deliver(int signal) {
  const int fd = liveWake;
  const auto byte = static_cast<unsigned char>(signal);
  if (fd >= 0) {
    while (::write(fd, &byte, 1) < 0 && errno == EINTR) {
    }
  }
}

void SignalGuard::Wait() {
  pollfd fds[2] = {{signalFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
  for (;;) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if ((fds[0].revents & POLLIN) != 0) {
      signalfd_siginfo info{};
      if (::read(signalFd_, &info, sizeof info) == sizeof info)
        onSignal_(static_cast<int>(info.ssi_signo));
    }
    if ((fds[1].revents & POLLIN) != 0) {
      unsigned char byte = 0;
      // The destructor's zero byte ends the thread.
      if (::read(wakeRead_, &byte, 1) != 1 || byte == 0) return;
      onSignal_(byte);
    }
  }
}

const char* SignalGuard::Name(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGPIPE:
      return "SIGPIPE (the reader of standard output went away)";
    default:
      return "a signal";
  }
}

}  // namespace cli

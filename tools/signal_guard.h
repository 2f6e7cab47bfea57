// While a batch runs, SIGINT, SIGTERM and SIGHUP are blocked in every thread and taken by one
// thread of the guard's own, which runs the batch's handler: stop, remove the temporaries,
// summarise and end the process. The handler runs on an ordinary thread, so it may take locks
// and allocate, which a signal handler may not.
#pragma once

#include <csignal>
#include <functional>
#include <thread>

namespace cli {

class SignalGuard {
 public:
  // onSignal gets the signal number and ends the process.
  explicit SignalGuard(std::function<void(int)> onSignal);
  ~SignalGuard();
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

  // Hands signal to the live guard's handler as if it had arrived (a broken pipe, found by a
  // write); does nothing when no guard lives.
  static void Deliver(int signal);

  // "SIGINT" and so on.
  static const char* Name(int signal);

 private:
  void Wait();

  std::function<void(int)> onSignal_;
  sigset_t blocked_{};
  sigset_t previous_{};
  int signalFd_ = -1;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  std::thread waiter_;
};

}  // namespace cli

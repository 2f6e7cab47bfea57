// A private tmux server for tests that drive a program on a real terminal: keys go in through
// send-keys and the screen comes back through capture-pane.
#pragma once

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/test_support.h"

namespace vxtest {

class TmuxSession {
 public:
  explicit TmuxSession(const TempDir& temp) : socket_((temp / "tmux.sock").string()) {}
  ~TmuxSession() { Run("kill-server"); }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  int Run(const std::string& args, std::string* out = nullptr) const {
    return RunCommand("tmux -S '" + socket_ + "' " + args + " 2>/dev/null", out);
  }
  std::string Pane() const {
    std::string out;
    Run("capture-pane -p", &out);
    return out;
  }
  // Polls until the pane shows text; false after about ten seconds without it.
  bool WaitFor(const std::string& text) const {
    for (int i = 0; i < 200; ++i) {
      if (Pane().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  std::string socket_;
};

// The first line of a file a program writes when it is done, waiting up to about ten seconds;
// empty when none came.
inline std::string WaitForFirstLine(const std::string& path) {
  for (int i = 0; i < 200; ++i) {
    std::ifstream in(path);
    std::string line;
    if (std::getline(in, line) && !line.empty()) return line;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return "";
}

}  // namespace vxtest

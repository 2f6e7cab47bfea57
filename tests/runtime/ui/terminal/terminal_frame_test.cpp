// The frame on a real terminal: a host runs inside a private tmux server, keys go in through
// tmux and the pane is read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

namespace {

class Tmux {
 public:
  explicit Tmux(const vxtest::TempDir& temp)
      : socket_((temp / "tmux.sock").string()), result_((temp / "result.txt").string()) {}
  ~Tmux() { Run("kill-server"); }

  int Run(const std::string& args, std::string* out = nullptr) const {
    return vxtest::RunCommand("tmux -S '" + socket_ + "' " + args + " 2>/dev/null", out);
  }
  bool Start() const {
    return Run("new-session -d -x 80 -y 24 \"'" + std::string(UI_FRAME_HOST) + "' '" + result_ +
               "'; sleep 60\"") == 0;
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
  std::string Result() const {
    for (int i = 0; i < 200; ++i) {
      std::ifstream in(result_);
      std::string line;
      if (std::getline(in, line) && !line.empty()) return line;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "";
  }

 private:
  std::string socket_;
  std::string result_;
};

bool HaveTmux() { return vxtest::RunCommand("command -v tmux >/dev/null") == 0; }

TEST(TerminalFrame, KeysFromATerminalDriveTheFrame) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  struct Row {
    const char* what;
    std::vector<std::pair<std::string, std::string>> steps;  // keys, then text to wait for
    std::string result;
  };
  const Row rows[] = {
      {"change, switch with Ctrl-PageDown and Alt, OK",
       {{"Space", "[ Apply ]"}, {"C-NPage", "[Second]"}, {"M-f", "[First]"}, {"Enter", ""}},
       "hr=00000000 first=1 second=0"},
      {"typing into the second page, Apply, then Escape",
       {{"C-NPage", "[Second]"},
        {"Tab", ""},
        {"4 2", "[42 ]"},
        {"Tab Tab Tab Space", "- Apply -"},
        {"Escape", ""}},
       "hr=00000000 first=0 second=1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    vxtest::TempDir temp;
    Tmux tmux(temp);
    ASSERT_TRUE(tmux.Start());
    ASSERT_TRUE(tmux.WaitFor("Export Image")) << tmux.Pane();
    for (const auto& [keys, shown] : row.steps) {
      ASSERT_EQ(tmux.Run("send-keys " + keys), 0);
      if (!shown.empty()) {
        ASSERT_TRUE(tmux.WaitFor(shown)) << keys << "\n" << tmux.Pane();
      }
    }
    std::cout << tmux.Pane();
    EXPECT_EQ(tmux.Result(), row.result);
  }
}

}  // namespace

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
#include "tests/support/tmux_session.h"

namespace {

// The frame host in its own terminal, writing its result next to the test's files.
class FrameHost {
 public:
  explicit FrameHost(const vxtest::TempDir& temp)
      : tmux(temp), result_((temp / "result.txt").string()) {}
  bool Start(int columns = 80, int rows = 24) const {
    return tmux.Run("new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
                    " \"'" + std::string(UI_FRAME_HOST) + "' '" + result_ + "'; sleep 60\"") == 0;
  }
  std::string Result() const { return vxtest::WaitForFirstLine(result_); }

  vxtest::TmuxSession tmux;

 private:
  std::string result_;
};

TEST(TerminalFrame, KeysFromATerminalDriveTheFrame) {
  if (!vxtest::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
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
        {"4 2", "[42  ]"},
        {"Tab Tab Tab Space", "- Apply -"},
        {"Escape", ""}},
       "hr=00000000 first=0 second=1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    vxtest::TempDir temp;
    FrameHost host(temp);
    const vxtest::TmuxSession& tmux = host.tmux;
    ASSERT_TRUE(host.Start());
    ASSERT_TRUE(tmux.WaitFor("Export Image")) << tmux.Pane();
    for (const auto& [keys, shown] : row.steps) {
      ASSERT_EQ(tmux.Run("send-keys " + keys), 0);
      if (!shown.empty()) {
        ASSERT_TRUE(tmux.WaitFor(shown)) << keys << "\n" << tmux.Pane();
      }
    }
    std::cout << tmux.Pane();
    EXPECT_EQ(host.Result(), row.result);
  }
}

// The two-page frame needs 35 x 9 cells; a smaller terminal shows one line saying so instead
// of a frame cut at its edge, and the keys still reach the frame.
TEST(TerminalFrame, ATerminalTooSmallForTheFrameGetsOneLine) {
  if (!vxtest::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  vxtest::TempDir temp;
  FrameHost host(temp);
  ASSERT_TRUE(host.Start(33, 8));
  ASSERT_TRUE(host.tmux.WaitFor("Terminal too small: needs 35 x 9")) << host.tmux.Pane();
  std::string pane = host.tmux.Pane();
  pane.erase(pane.find_last_not_of('\n') + 1);
  EXPECT_EQ(pane, "Terminal too small: needs 35 x 9");
  ASSERT_EQ(host.tmux.Run("send-keys Space Enter"), 0);  // the first page's flag, then OK
  EXPECT_EQ(host.Result(), "hr=00000000 first=1 second=0");
}

}  // namespace

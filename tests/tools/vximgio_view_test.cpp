// vximgio view: pictures drawn in a real terminal (tmux at 80 x 24) are read back cell by
// cell, with their colours; the kitty and sixel sequences are decoded back into pixels; into a
// pipe without --format nothing is written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/tmux_session.h"
#include "tests/tools/command_fixture.h"
#include "tests/tools/terminal_output.h"

namespace {

using vxtest::CommandRun;
using vxtest::DecodedPicture;
using vxtest::PaneCell;
using vxtest::PaneRows;
using vxtest::Rgb;

bool IsRed(const Rgb& c) { return c.r >= 200 && c.g <= 60 && c.b <= 60; }
bool IsBlue(const Rgb& c) { return c.b >= 200 && c.r <= 60 && c.g <= 60; }
bool IsGrey(const Rgb& c, int from, int to) {
  return c.r == c.g && c.g == c.b && c.r >= from && c.r <= to;
}
// The checkerboard under transparent pixels, 0x99 and 0x66, as the cells show it: a cell on a
// square's edge may blend a little of its neighbour in.
bool IsLightSquare(const Rgb& c) { return IsGrey(c, 0x90, 0xA0); }
bool IsDarkSquare(const Rgb& c) { return IsGrey(c, 0x60, 0x70); }
bool IsSquare(const Rgb& c) { return IsGrey(c, 0x60, 0xA0); }

using ColourTest = std::function<bool(const Rgb&)>;

// Pillow scripts of the test pictures; argv[1] is the file to write.
constexpr const char* kHalves =
    "im = Image.new('RGB', (64, 32), (0, 0, 255)); im.paste((255, 0, 0), (0, 0, 32, 32)); "
    "im.save(sys.argv[1])";
// Red on the left; on the right green that is wholly transparent.
constexpr const char* kWindow =
    "im = Image.new('RGBA', (64, 32), (0, 255, 0, 0)); im.paste((255, 0, 0, 255), (0, 0, 32, 32)); "
    "im.save(sys.argv[1])";
// Stored red on top and blue below, to be turned a quarter clockwise for viewing.
constexpr const char* kTurned =
    "im = Image.new('RGB', (64, 32), (0, 0, 255)); im.paste((255, 0, 0), (0, 0, 64, 16)); "
    "ex = Image.Exif(); ex[0x0112] = 6; im.save(sys.argv[1], quality=95, exif=ex.tobytes())";

class View : public vxtest::CommandTest {
 protected:
  void MakePicture(const std::string& name, const char* script) {
    ASSERT_EQ(
        vxtest::RunCommand(vxtest::PillowPython() + " -c \"import sys; from PIL import Image; " +
                           script + "\" '" + (dir / name).string() + "'"),
        0);
  }

  // Runs view on the file in an 80 x 24 tmux pane in true colour; the pane's rows.
  PaneRows DrawInTmux(const std::string& file) {
    vxtest::TmuxSession tmux(dir);
    const std::string command = "cd '" + dir.path().string() +
                                "' && COMRT_REGISTRY=registry.db COLORTERM=truecolor " +
                                VXIMGIO_COMMAND " view " + file + "; sleep 30";
    if (tmux.Run("new-session -d -x 80 -y 24 \"" + command + "\"") != 0) return {};
    if (!tmux.WaitFor(file + ": ")) return {};
    std::string captured;
    tmux.Run("capture-pane -e -N -p", &captured);
    return vxtest::ParsePane(captured);
  }

  CommandRun ViewInPipe(const std::vector<std::string>& args,
                        const std::vector<std::string>& environment = {"COLORTERM=truecolor",
                                                                       "TERM=xterm"}) {
    vxtest::RunOptions options;
    options.environment = environment;
    std::vector<std::string> all{"view"};
    all.insert(all.end(), args.begin(), args.end());
    return Run(all, options);
  }
};

// The cells of the first `rows` rows from column `from` to column `to` that show any colour
// other than `wanted` allows: how many, and the first few with their colours.
std::string CellsNotShowing(const PaneRows& pane, int rows, int from, int to,
                            const ColourTest& wanted) {
  std::string wrong;
  int count = 0;
  for (int y = 0; y < rows && y < static_cast<int>(pane.size()); ++y) {
    for (int x = from; x < to && x < static_cast<int>(pane[y].size()); ++x) {
      for (const auto& colour : pane[y][x].shown) {
        if (colour && wanted(*colour)) continue;
        if (++count <= 4)
          wrong += " (" + std::to_string(x) + "," + std::to_string(y) + ")=" +
                   (colour ? std::to_string(colour->r) + "/" + std::to_string(colour->g) + "/" +
                                 std::to_string(colour->b)
                           : "default");
        break;
      }
    }
  }
  return count == 0 ? "" : std::to_string(count) + " cells:" + wrong;
}

int ColouredCells(const std::vector<PaneCell>& row) {
  int count = 0;
  for (const PaneCell& cell : row) count += !cell.shown.empty() && cell.shown.front() ? 1 : 0;
  return count;
}

int CountColours(const PaneRows& pane, int rows, int from, int to, const ColourTest& which) {
  int count = 0;
  for (int y = 0; y < rows && y < static_cast<int>(pane.size()); ++y)
    for (int x = from; x < to && x < static_cast<int>(pane[y].size()); ++x)
      for (const auto& colour : pane[y][x].shown) count += colour && which(*colour) ? 1 : 0;
  return count;
}

TEST_F(View, DrawsUprightAndFittedToAnEightyByTwentyFourTerminal) {
  if (!vxtest::HaveTmux()) GTEST_SKIP() << "no tmux";
  ASSERT_EQ(Run({"register"}).status, 0);
  const struct {
    const char* file;
    const char* script;
    const char* caption;
    // A 2:1 picture fills the width, 80 cells of 1:2 are 20 rows; a 1:2 one fills the 22 rows
    // left beside the caption and the line after it, 22 cells wide.
    int rows, columns;
    ColourTest left, right;
  } cases[] = {
      {"halves.png", kHalves, "halves.png: PNG Files, 64 x 32", 20, 80, IsRed, IsBlue},
      {"window.png", kWindow, "window.png: PNG Files, 64 x 32", 20, 80, IsRed, IsSquare},
      {"turned.jpg", kTurned, "turned.jpg: JPEG Files, 64 x 32, turned upright (orientation 6)", 22,
       22, IsBlue, IsRed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    MakePicture(c.file, c.script);
    const PaneRows pane = DrawInTmux(c.file);
    ASSERT_GT(pane.size(), static_cast<size_t>(c.rows));
    EXPECT_EQ(vxtest::RowText(pane[c.rows]).rfind(c.caption, 0), 0u)
        << vxtest::RowText(pane[c.rows]);
    for (int y = 0; y < c.rows; ++y) EXPECT_EQ(ColouredCells(pane[y]), c.columns) << "row " << y;
    EXPECT_EQ(ColouredCells(pane[c.rows]), 0);
    const int middle = c.columns / 2;
    EXPECT_EQ(CellsNotShowing(pane, c.rows, 0, middle - 1, c.left), "");
    EXPECT_EQ(CellsNotShowing(pane, c.rows, middle + 1, c.columns, c.right), "");
    if (std::string(c.file) == "window.png") {
      // Both squares of the checkerboard show, and none of the hidden green.
      EXPECT_GT(CountColours(pane, c.rows, middle + 1, c.columns, IsLightSquare), c.rows);
      EXPECT_GT(CountColours(pane, c.rows, middle + 1, c.columns, IsDarkSquare), c.rows);
    }
  }
}

TEST_F(View, SixelAndKittyCarryThePictureFittedToTheSize) {
  MakePicture("halves.png", kHalves);
  const struct {
    const char* format;
    const char* opening;  // the sequence that starts the picture
    DecodedPicture (*decode)(const std::string&);
    int minHeight;  // sixel rows come in bands of six
  } cases[] = {
      {"kitty", "\x1b_G", vxtest::DecodeKitty, 200},
      {"sixel", "\x1bP", vxtest::DecodeSixel, 195},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    const CommandRun r = ViewInPipe({"--format", c.format, "--size", "40x12", "halves.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find(c.opening), 0u);
    EXPECT_NE(r.out.find("\nhalves.png: PNG Files, 64 x 32\n"), std::string::npos);
    // 40 columns of 10 x 20 pixels, the size of a cell that a pipe cannot tell: 400 x 200.
    const DecodedPicture picture = c.decode(r.out);
    ASSERT_EQ(picture.width, 400);
    ASSERT_GE(picture.height, c.minHeight);
    ASSERT_LE(picture.height, 200);
    for (int y = 0; y < picture.height; y += 7) {
      for (int x = 0; x < picture.width; x += 9) {
        if (x > 180 && x < 220) continue;
        const Rgb& p = picture.At(x, y);
        EXPECT_TRUE(x < 200 ? IsRed(p) : IsBlue(p))
            << x << "," << y << ": " << p.r << " " << p.g << " " << p.b;
      }
    }
    if (std::string(c.format) == "kitty") {
      EXPECT_EQ(picture.columns, 40);
      EXPECT_EQ(picture.rows, 10);
    }
  }
}

TEST_F(View, IntoAPipeWithoutAFormatItWritesNothing) {
  MakePicture("halves.png", kHalves);
  const CommandRun r = ViewInPipe({"halves.png"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("standard output is no terminal"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
}

TEST_F(View, UsageErrorsWriteNothing) {
  MakePicture("halves.png", kHalves);
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--format", "png", "halves.png"}, "'png' is none of symbols, sixel, kitty"},
      {{"--format", "kitty", "--size", "80", "halves.png"}, "'80' is not COLUMNSxROWS"},
      {{"--format", "kitty", "--size", "1001x24", "halves.png"}, "at most 1000x500"},
      {{"--format", "kitty", "--size", "80x0", "halves.png"}, "'80x0' is not COLUMNSxROWS"},
      {{"--format", "kitty"}, "no files"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const CommandRun r = ViewInPipe(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST_F(View, ColoursAsTheTerminalSays) {
  MakePicture("halves.png", kHalves);
  const struct {
    std::vector<std::string> environment;
    const char* wanted;  // in every picture's sequences
    std::vector<const char*> unwanted;
  } cases[] = {
      {{"COLORTERM=truecolor", "TERM=xterm"}, "48;2;255;0;0", {"8;5;"}},
      {{"COLORTERM=24bit", "TERM=xterm"}, "48;2;255;0;0", {"8;5;"}},
      {{"COLORTERM=", "TERM=xterm-direct"}, "48;2;255;0;0", {"8;5;"}},
      {{"COLORTERM=", "TERM=xterm-256color"}, "8;5;196", {"8;2;"}},
      {{"COLORTERM=", "TERM=xterm"}, "\x1b[", {"8;2;", "8;5;"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.environment[0] + " " + c.environment[1]);
    const CommandRun r =
        ViewInPipe({"--format", "symbols", "--size", "40x12", "halves.png"}, c.environment);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.wanted), std::string::npos);
    for (const char* unwanted : c.unwanted) EXPECT_EQ(r.out.find(unwanted), std::string::npos);
  }
}

TEST_F(View, EachFileInTurnWithItsCaptionAndFailuresNamedAsInfoNamesThem) {
  MakePicture("halves.png", kHalves);
  MakePicture("window.png", kWindow);
  const CommandRun r = ViewInPipe(
      {"--format", "symbols", "--size", "40x12", "halves.png", "missing.png", "window.png"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("vximgio: missing.png: cannot open: not found"), std::string::npos) << r.err;
  const size_t first = r.out.find("\nhalves.png: PNG Files, 64 x 32\n");
  const size_t second = r.out.find("\nwindow.png: PNG Files, 64 x 32\n");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
  // The second picture starts after the first caption.
  EXPECT_NE(r.out.find("\x1b[", first + 1), std::string::npos);
  EXPECT_LT(r.out.find("\x1b[", first + 1), second);
}

}  // namespace

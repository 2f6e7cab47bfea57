// The vximgio command with both modules that ship with it: the first run and `register`
// register both, `formats` lists WebP and GIF, files convert to and from them with the WebP
// settings keys, `configure webp` keeps what is confirmed in a terminal, and `unregister`
// removes both.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/tmux_session.h"
#include "tests/tools/command_fixture.h"

namespace {

namespace fs = std::filesystem;
using vxtest::CommandRun;
using vxtest::PillowPixels;
using vxtest::PillowView;

// Exercises the command with its two modules, from registration through conversion to a settings
// page in a terminal. Runs within a test share one registry and one settings store, so each run
// sees what the earlier ones left there, and several checks depend on that order. Images are
// compared through Pillow, by mode and size or pixel by pixel.
class WebGifCommand : public vxtest::CommandTest {};

TEST_F(WebGifCommand, TheFirstRunRegistersBothModulesAndFormatsListsWebpAndGif) {
  // Nothing was registered beforehand, so this listing command has to do it. The notice goes to
  // standard error and leaves the table on standard output intact.
  const CommandRun r = Run({"formats"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("registering"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("libvximgio-webgif.so in the component registry"), std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("gif     yes     -       gif           GIF Files"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("webp    yes     yes     webp          WebP Files"), std::string::npos)
      << r.out;
  const CommandRun version = Run({"version"});
  EXPECT_NE(version.out.find("libvximgio.so (registered)"), std::string::npos) << version.out;
  EXPECT_NE(version.out.find("libvximgio-webgif.so (registered)"), std::string::npos)
      << version.out;
}

// A registry from before the second module shipped holds the first alone; the next run adds
// the second and leaves the first as it is.
TEST_F(WebGifCommand, AModuleShippedAfterTheFirstRegistrationJoinsAtTheNextRun) {
  // Limiting the run to one module produces a registry without WebP, the starting point for the
  // runs below.
  vxtest::RunOptions firstModuleOnly;
  firstModuleOnly.module = VX_MODULE_PATH;
  CommandRun r = Run({"formats"}, firstModuleOnly);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.out.find("WebP Files"), std::string::npos) << r.out;
  r = Run({"formats"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("libvximgio-webgif.so in the component registry"), std::string::npos)
      << r.err;
  // This text cannot match inside the other module's file name, where a hyphen follows libvximgio
  // instead of a dot.
  EXPECT_EQ(r.err.find("libvximgio.so in the component registry"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("webp    yes     yes     webp          WebP Files"), std::string::npos)
      << r.out;
  // With both modules present there is nothing left to register, so standard error stays empty.
  r = Run({"formats"});
  EXPECT_EQ(r.err, "");
}

TEST_F(WebGifCommand, RegisterAndUnregisterTakeEveryShippedModule) {
  CommandRun r = Run({"register"});
  ASSERT_EQ(r.status, 0) << r.err;
  const size_t first = r.out.find("registered ");
  const size_t second = r.out.find("libvximgio-webgif.so");
  ASSERT_NE(first, std::string::npos) << r.out;
  // This check is needed before the comparison below: a missing name gives npos, the largest
  // value, and any found position would be less than that.
  EXPECT_NE(second, std::string::npos) << r.out;
  EXPECT_LT(r.out.find("libvximgio.so"), second) << r.out;
  r = Run({"unregister"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The format module goes before the module it joins.
  EXPECT_LT(r.out.find("libvximgio-webgif.so"), r.out.find("libvximgio.so")) << r.out;
  // Asking for the version must not register the modules again.
  EXPECT_EQ(Run({"version"}).out.find("(registered)"), std::string::npos);
}

TEST_F(WebGifCommand, ConvertsToAndFromWebpAndGifWithTheWebpKeys) {
  ASSERT_EQ(Run({"convert", "rgb.png", "-o", "lossless.webp", "--set", "lossless=on"}).status, 0);
  EXPECT_EQ(PillowView(dir / "lossless.webp"), "RGB 32x32");
  // Equal pixels are a fair demand here because lossless=on was given.
  EXPECT_EQ(PillowPixels(dir / "lossless.webp"), PillowPixels(dir / "rgb.png"));
  // The method is the same in both runs, so the file sizes compared below differ through the
  // quality alone.
  for (const char* quality : {"10", "90"}) {
    const CommandRun r = Run({"convert", "rgb24.bmp", "-o", std::string("q") + quality + ".webp",
                              "--set", std::string("quality=") + quality, "--set", "method=6"});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  EXPECT_LT(fs::file_size(dir / "q10.webp"), fs::file_size(dir / "q90.webp"));
  EXPECT_EQ(PillowView(dir / "q90.webp"), "RGB 127x64");
  // A GIF made by Pillow reads back as Pillow reads it.
  const std::string script =
      "import sys; from PIL import Image; Image.open(sys.argv[1]).convert('P').save(sys.argv[2])";
  ASSERT_EQ(
      vxtest::RunCommand(vxtest::PillowPython() + " -c \"" + script + "\" '" +
                         (dir / "rgb24.bmp").string() + "' '" + (dir / "a.gif").string() + "'"),
      0);
  ASSERT_EQ(Run({"convert", "a.gif", "-o", "a.png"}).status, 0);
  // PNG is lossless, so any difference in pixels would come from reading the GIF.
  EXPECT_EQ(PillowPixels(dir / "a.png"), PillowPixels(dir / "a.gif"));
  // Method 6 was accepted above, so 7 lies just past the range, as 101 does for quality. The
  // others are a value that is neither on nor off, and a key that WebP does not have.
  const struct {
    const char* set;
  } refused[] = {{"method=7"}, {"lossless=maybe"}, {"quality=101"}, {"level=3"}};
  for (const auto& row : refused) {
    SCOPED_TRACE(row.set);
    EXPECT_EQ(Run({"convert", "rgb.png", "-o", "x.webp", "--set", row.set}).status, 2);
  }
  EXPECT_FALSE(fs::exists(dir / "x.webp"));
  // Values given with --set applied to their own run: after qualities 10 and 90, method 6 and
  // lossless=on, the stored settings still show the defaults.
  const CommandRun settings = Run({"settings"});
  EXPECT_NE(settings.out.find("webp  quality=75 lossless=off method=4"), std::string::npos)
      << settings.out;
}

TEST_F(WebGifCommand, ConfigureWebpShowsItsPageWholeAndKeepsWhatIsConfirmed) {
  if (!vxtest::HaveTmux()) GTEST_SKIP() << "no tmux";
  ASSERT_EQ(Run({"register"}).status, 0);
  vxtest::TmuxSession tmux(dir);
  const std::string command = "cd '" + dir.path().string() +
                              "' && COMRT_REGISTRY=registry.db XDG_CONFIG_HOME=config " +
                              VXIMGIO_COMMAND " configure webp; sleep 30";
  // The page has to fit an 80 by 24 terminal, down to its row of buttons.
  ASSERT_EQ(tmux.Run("new-session -d -x 80 -y 24 \"" + command + "\""), 0);
  ASSERT_TRUE(tmux.WaitFor("Lossless")) << tmux.Pane();
  const std::string pane = tmux.Pane();
  for (const char* text : {"Export Image", "WebP", "Quality:", "[75", "%", "[ ] Lossless",
                           "Method:", "[4 (default)", "[ OK ] [ Cancel ]"}) {
    EXPECT_NE(pane.find(text), std::string::npos) << text << "\n" << pane;
  }
  // Tab, Tab reach Lossless; Space checks it; Tab and Down choose method 5; Enter is OK.
  ASSERT_EQ(tmux.Run("send-keys Tab Tab Space Tab Down Enter"), 0);
  // The keys are sent without waiting for the dialog to save, so the stored settings are polled.
  // The pauses add up to 5 seconds at most: 100 times 50 ms.
  for (int i = 0; i < 100; ++i) {
    if (Run({"settings"}).out.find("webp  quality=75 lossless=on method=5") != std::string::npos)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const CommandRun r = Run({"settings"});
  EXPECT_NE(r.out.find("webp  quality=75 lossless=on method=5"), std::string::npos)
      << r.out << tmux.Pane();
}

}  // namespace

// The command's settings come from what the registered modules describe: --set refuses a key or
// a value with what the output format takes, takes every spelling it always took, and the
// lists of `settings --describe` and `convert --help` name the formats of the modules that are
// registered, and no others.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/command_fixture.h"

namespace {

namespace fs = std::filesystem;
using vxtest::CommandRun;
using vxtest::PillowView;

// Run and dir come from CommandTest; the empty subclass only gives these tests a suite name of
// their own.
class SettingsCommand : public vxtest::CommandTest {};

// Each row is one convert of rgb.png that must be refused: exit status 2, the row's text somewhere
// in the error output, and no output file.
TEST_F(SettingsCommand, RefusedSettingsSayWhatTheOutputFormatTakes) {
  struct Row {
    // Must start with -o and the output name, because the check for a leftover file reads args[1].
    std::vector<std::string> args;
    const char* said;
  };
  // Numeric rows sit one past the end of a range, such as 101 for 0-100 and 7 for 0-6. In the
  // lossless=on, depth=24 row the first setting is one webp takes, so the second alone must stop
  // the run. The bmp row shows that depth is a known key elsewhere: the check depends on the
  // output format.
  const Row rows[] = {
      {{"-o", "a.png", "--set", "quality=50"},
       "quality is not a setting of PNG Files; png takes level, interlaced, colortype, filter\n"},
      {{"-o", "a.jpg", "--set", "quality=101"},
       "bad value for quality: '101'; jpg quality takes 0-100 (default 75)\n"},
      {{"-o", "a.jpg", "--set", "dct=fastest"},
       "bad value for dct: 'fastest'; jpg dct takes islow, ifast or float (default islow)\n"},
      {{"-o", "a.bmp", "--set", "depth=8"},
       "bad value for depth: '8'; bmp depth takes 16, 24 or 32 (default 32)\n"},
      {{"-o", "a.tga", "--set", "rle=maybe"},
       "bad value for rle: 'maybe'; tga rle takes on or off (default off)\n"},
      {{"-o", "a.png", "--set", "colortype=cmyk"},
       "bad value for colortype: 'cmyk'; png colortype takes auto, gray, gray+alpha, rgb, rgba "
       "or palette (default auto; rgba for hosts that never ask)\n"},
      {{"-o", "a.webp", "--set", "method=7"},
       "bad value for method: '7'; webp method takes 0-6 (default 4)\n"},
      {{"-o", "a.webp", "--set", "lossless=on", "--set", "depth=24"},
       "depth is not a setting of WebP Files; webp takes quality, lossless, method\n"},
      {{"-o", "a.jpg", "--set", "quality"}, "unknown setting 'quality': --set takes KEY=VALUE"},
      {{"-o", "a.jpg", "--set", "=5"}, "unknown setting '=5': --set takes KEY=VALUE"},
  };
  for (const Row& row : rows) {
    std::vector<std::string> args = {"convert", "rgb.png"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    SCOPED_TRACE(row.said);
    const CommandRun r = Run(args);
    // 2 marks a refused command line, apart from the 1 that a conversion failing on its picture
    // ends with.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(row.said), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / row.args[1]));
  }
}

// Switches as on/off, 1/0, yes/no or true/false, and choices by their name or their value.
TEST_F(SettingsCommand, EverySpellingTheCommandTookStillReachesTheExporter) {
  struct Row {
    std::vector<std::string> set;
    const char* output;
    const char* expected;  // Pillow's view
    // Names the extra properties PillowView adds after mode and size: "progressive" turns "RGB
    // 127x64" into "RGB 127x64 progressive=1". Empty adds none.
    const char* keys;
  };
  // colortype=4 is a choice given by value: counting auto, gray, gray+alpha, rgb, rgba from 0
  // makes 4 rgba, hence the RGBA view. The view does not show dct, so for dct=1 the row rests on
  // the exit status.
  const Row rows[] = {
      {{"grayscale=yes"}, "yes.jpg", "L 127x64", ""},
      {{"grayscale=1"}, "one.jpg", "L 127x64", ""},
      {{"grayscale=false"}, "false.jpg", "RGB 127x64", ""},
      {{"progressive=true", "dct=1"}, "p.jpg", "RGB 127x64 progressive=1", "progressive"},
      {{"rle=on", "depth=24"}, "r.tga", "RGB 127x64 compression=tga_rle", "compression"},
      {{"rle=0"}, "plain.tga", "RGBA 127x64 compression=None", "compression"},
      {{"colortype=4"}, "v.png", "RGBA 127x64", ""},
      {{"colortype=gray", "interlaced=no"}, "g.png", "L 127x64 interlace=None", "interlace"},
      {{"depth=16"}, "d.bmp", "RGB 127x64", ""},
  };
  for (const Row& row : rows) {
    std::vector<std::string> args = {"convert", "rgb24.bmp", "-o", row.output};
    // Every setting gets its own --set, so {"rle=on", "depth=24"} becomes --set rle=on --set
    // depth=24.
    for (const std::string& s : row.set) args.insert(args.end(), {"--set", s});
    SCOPED_TRACE(row.output);
    const CommandRun r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(PillowView(dir / row.output, row.keys), row.expected);
  }
}

TEST_F(SettingsCommand, TheListsNameTheFormatsOfTheModulesRegistered) {
  vxtest::RunOptions firstModuleOnly;
  firstModuleOnly.module = VX_MODULE_PATH;
  // A registry of its own keeps this one-module run from deciding what the later run, on the
  // fixture's registry, finds registered.
  firstModuleOnly.registry = (dir / "first.db").string();
  const CommandRun first = Run({"settings", "--describe"}, firstModuleOnly);
  ASSERT_EQ(first.status, 0) << first.err;
  for (const char* shown : {"png (PNG Files)\n", "jpg (JPEG Files)\n", "tga (Targa Files)\n",
                            "bmp (Windows Bitmap Files)\n", "  colortype=auto|gray|"}) {
    EXPECT_NE(first.out.find(shown), std::string::npos) << shown << "\n" << first.out;
  }
  // Headings and keys that only the webp and tif lists bring, so a hit means a format was listed
  // without its module.
  for (const char* absent : {"webp (", "tif (", "lossless=", "compression="}) {
    EXPECT_EQ(first.out.find(absent), std::string::npos) << absent << "\n" << first.out;
  }
  const CommandRun all = Run({"settings", "--describe"});
  ASSERT_EQ(all.status, 0) << all.err;
  // The last entry is the whole one-module listing: it must reappear as one unbroken block, so
  // further modules may add formats before or after it but not change or split it.
  for (const char* shown :
       {"webp (WebP Files)\n  quality=0-100 ", "\n  lossless=on|off ", "\n  method=0-6 ",
        "tif (TIFF Files)\n  compression=none|lzw|deflate|packbits|jpeg\n", "\n  predictor=on|off ",
        first.out.c_str()}) {
    EXPECT_NE(all.out.find(shown), std::string::npos) << shown << "\n" << all.out;
  }
  // convert --help lists the same.
  const CommandRun help = Run({"convert", "--help"});
  ASSERT_EQ(help.status, 0) << help.err;
  EXPECT_NE(help.out.find(all.out), std::string::npos) << help.out;
  // The lists go alone.
  EXPECT_EQ(Run({"settings", "--describe", "--man"}).status, 2);
  EXPECT_EQ(Run({"settings", "--markdown", "--reset"}).status, 2);
  EXPECT_EQ(Run({"formats", "--man", "--raw"}).status, 2);
}

}  // namespace

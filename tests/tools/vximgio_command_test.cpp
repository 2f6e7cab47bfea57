// The vximgio command end to end: a fresh registry, real files, an independent decoder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/test_support.h"
#include "tests/tools/command_runner.h"
#include "tests/tools/image_checks.h"

namespace {

namespace fs = std::filesystem;

using CommandResult = vxtest::CommandRun;
using vxtest::PillowPixels;
using vxtest::PillowView;
using vxtest::Sample;

// Runs the command with the test's registry and settings file; args split at spaces.
CommandResult Vximgio(const vxtest::TempDir& dir, const std::string& args) {
  // The split is at whitespace alone, with no quoting, so no argument or file name here may hold a
  // space. Runs of spaces and a leading one give no empty argument.
  std::vector<std::string> argv;
  std::istringstream words(args);
  for (std::string word; words >> word;) argv.push_back(word);
  return vxtest::RunVximgio(dir.path(), argv);
}

// Each test gets a fresh fixture object and so its own directory; tests can reuse output names and
// cannot see each other's registration.
class VximgioCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp at once, so the copies below are not tried without a corpus,
    // and gtest does not run the test body.
    if (vxtest::CorpusDir().empty() || vxtest::PillowPython().empty())
      GTEST_SKIP() << "corpus or Pillow missing";
    // The short names are what the tests pass to the command, which resolves them in the test's
    // directory. Later expectations rest on the sizes of these two: 32x32 and 127x64.
    fs::copy_file(Sample("png/pngsuite/basn2c08.png"), dir / "rgb.png");
    fs::copy_file(Sample("bmp/bmpsuite/g/rgb24.bmp"), dir / "rgb24.bmp");
  }
  vxtest::TempDir dir;
};

TEST_F(VximgioCommand, FirstRunRegistersTheModule) {
  CommandResult r = Vximgio(dir, "formats");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("registering"), std::string::npos) << r.err;
  for (const char* name : {"Targa Files", "Windows Bitmap Files", "JPEG Files", "PNG Files"}) {
    EXPECT_NE(r.out.find(name), std::string::npos) << r.out;
  }
  // The same directory is used again, so this run finds the registration the first one left and
  // must not repeat it.
  r = Vximgio(dir, "formats --raw");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err.find("registering"), std::string::npos);  // once is enough
  EXPECT_NE(r.out.find("import: Image files ("), std::string::npos) << r.out;
}

TEST_F(VximgioCommand, ConvertsAmongAllFormatsWithSettingsVisibleToPillow) {
  struct Row {
    std::string args;
    std::string output;
    std::string expected;  // Pillow's view
    // Names the extra properties PillowView adds to its line as name=value; with an empty string
    // the line holds just mode and size.
    std::string keys;
  };
  // The rows run in order in one directory, and out.png from the fourth is the input of the round
  // trip after the loop. Renaming that output breaks the later step.
  const Row rows[] = {
      {"rgb.png -o out.bmp --set depth=24", "out.bmp", "RGB 32x32", ""},
      {"rgb.png -o out16.bmp --set depth=16", "out16.bmp", "RGB 32x32", ""},
      {"rgb.png -o out.tga --set rle=on --set depth=32", "out.tga",
       "RGBA 32x32 compression=tga_rle", "compression"},
      {"rgb24.bmp -o out.png --set interlaced=on --set level=9", "out.png",
       "RGB 127x64 interlace=1", "interlace"},
      {"rgb24.bmp -o rgba.png --set colortype=rgba", "rgba.png", "RGBA 127x64", ""},
      {"rgb24.bmp -o out.jpg --set progressive=on --set quality=90", "out.jpg",
       "RGB 127x64 progressive=1", "progressive"},
      {"rgb24.bmp -o grey.jpg --set grayscale=on", "grey.jpg", "L 127x64", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args);
    const CommandResult r = Vximgio(dir, "convert " + row.args);
    // A failed conversion ends the test here, as there would be no output for Pillow to open.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(PillowView(dir / row.output, row.keys), row.expected);
  }
  // Lossless round trips keep every pixel.
  ASSERT_EQ(Vximgio(dir, "convert out.png -o back.tga").status, 0);
  ASSERT_EQ(Vximgio(dir, "convert back.tga -o back.bmp --set depth=24").status, 0);
  // Together with the PNG row above, the chain is BMP to PNG to Targa to BMP. Decoded pixels are
  // compared, not file bytes, so headers may differ.
  EXPECT_EQ(PillowPixels(dir / "back.bmp"), PillowPixels(dir / "rgb24.bmp"));
}

TEST_F(VximgioCommand, ParallelJobsGiveTheSameOutputs) {
  std::string inputs;
  for (int i = 0; i < 6; ++i) {
    const std::string name = "in" + std::to_string(i) + ".png";
    fs::copy_file(dir / "rgb.png", dir / name);
    // Each name brings its own leading space, so the list can be appended straight to "convert".
    inputs += " " + name;
  }
  ASSERT_EQ(Vximgio(dir, "convert" + inputs + " -d one -t jpg --jobs 1").status, 0);
  const CommandResult r = Vximgio(dir, "convert" + inputs + " -d many -t jpg --jobs 4 --json");
  ASSERT_EQ(r.status, 0) << r.err;
  // One match shows only that some file was reported as converted; the exit status and the
  // comparisons below cover all six.
  EXPECT_NE(r.out.find("\"ok\":true"), std::string::npos) << r.out;
  for (int i = 0; i < 6; ++i) {
    const std::string name = "in" + std::to_string(i) + ".jpg";
    EXPECT_EQ(vxtest::ReadFileBytes(dir / "one" / name), vxtest::ReadFileBytes(dir / "many" / name))
        << name;
  }
}

TEST_F(VximgioCommand, FailuresAreReportedPerFileAndOthersStillConvert) {
  // These six bytes begin as a PNG does but are shorter than its eight-byte signature, so the file
  // exists and still cannot be read. That sets its message apart from the one for missing.png.
  vxtest::WriteFileBytes(dir / "broken.png", {0x89, 'P', 'N', 'G', 0, 0});
  const CommandResult r = Vximgio(dir, "convert rgb.png missing.png broken.png -d out -t bmp");
  // One good output does not turn the status into 0.
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(fs::exists(dir / "out" / "rgb.bmp"));
  EXPECT_NE(r.err.find("missing.png: cannot open: not found"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("broken.png: cannot open: not a readable image"), std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(dir / "out" / "broken.bmp"));
}

TEST_F(VximgioCommand, AnExistingOutputIsNeverDamaged) {
  // Three bytes that are no JPEG: a rewrite of the file, even a partial one, would show in the
  // comparisons below.
  vxtest::WriteFileBytes(dir / "keep.jpg", {'o', 'l', 'd'});
  // Without --overwrite the file stays.
  CommandResult r = Vximgio(dir, "convert rgb.png -o keep.jpg");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("use --overwrite"), std::string::npos) << r.err;
  EXPECT_EQ(vxtest::ReadFileBytes(dir / "keep.jpg"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  // An export that fails (a JPEG cannot be 0 pixels wide) leaves it too, and no temporary file.
  const std::vector<uint8_t> zeroWidth = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 24, 0};
  vxtest::WriteFileBytes(dir / "zero.tga", zeroWidth);
  // With --overwrite the existence check no longer stops the run, so the failure comes from the
  // export itself, as "cannot write" confirms.
  r = Vximgio(dir, "convert zero.tga -o keep.jpg --overwrite");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("zero.tga: cannot write"), std::string::npos) << r.err;
  EXPECT_EQ(vxtest::ReadFileBytes(dir / "keep.jpg"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  // The output was to go into this directory itself, so a listing without its subdirectories is
  // enough.
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename().string().find(".vximgio-"), std::string::npos)
        << entry.path();
  }
  // With --overwrite a good export replaces it.
  r = Vximgio(dir, "convert rgb.png -o keep.jpg --overwrite");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(PillowView(dir / "keep.jpg"), "RGB 32x32");
}

TEST_F(VximgioCommand, InfoAndSettings) {
  CommandResult r = Vximgio(dir, "info --json rgb.png rgb24.bmp");
  EXPECT_EQ(r.status, 0) << r.err;
  // The expected text stops after alpha_bits, so fields that follow it are left open.
  EXPECT_NE(r.out.find("{\"file\":\"rgb.png\",\"ok\":true,\"format\":\"png\",\"width\":32,"
                       "\"height\":32,\"alpha\":0,\"alpha_bits\":0,"),
            std::string::npos)
      << r.out;
  r = Vximgio(dir, "settings");
  EXPECT_EQ(r.status, 0) << r.err;
  // No --set is given, so these are the defaults the command reports.
  EXPECT_NE(r.out.find("quality=75"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("level=6"), std::string::npos) << r.out;
}

// Usage errors are found before any file is opened, so this needs no image and no oracle.
TEST(VximgioUsage, ErrorsExitWithTwo) {
  vxtest::TempDir dir;
  // Among the cases are a missing output, a value and a setting that are refused, two inputs for
  // one -o, and -d without -t.
  for (const char* args :
       {"convert", "convert rgb.png", "convert rgb.png -o a.jpg --set quality=101",
        "convert rgb.png -o a.png --set quality=50", "convert a.png b.png -o c.png",
        "convert rgb.png -d out", "info --bogus", "nonsense"}) {
    SCOPED_TRACE(args);
    // None of the named images exists in the directory. A command that opened them first would
    // fail with 1, the status for files, instead of 2.
    EXPECT_EQ(Vximgio(dir, args).status, 2);
  }
  EXPECT_EQ(Vximgio(dir, "convert --help").status, 0);
}

TEST_F(VximgioCommand, ExampleHostConvertsWithASetting) {
  // The host is a separate program that is handed this registry through COMRT_REGISTRY, so the
  // modules must be registered before it starts.
  ASSERT_EQ(Vximgio(dir, "register").status, 0);
  std::string out;
  // The cd lets the host take relative names. EXAMPLE_HOST is a string literal macro, joined to
  // its neighbour when compiled.
  const std::string cmd = "cd '" + dir.path().string() + "' && COMRT_REGISTRY='" +
                          (dir / "registry.db").string() + "' " EXAMPLE_HOST " rgb.png host.jpg";
  EXPECT_EQ(vxtest::RunCommand(cmd, &out), 0) << out;
  EXPECT_EQ(PillowView(dir / "host.jpg"), "RGB 32x32");
}

}  // namespace

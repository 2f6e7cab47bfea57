// The vximgio command with the TIFF module, which the command finds at run time like the
// others it ships with: it registers and lists it, converts to and from TIFF, keeps the profile
// and 300 dpi through TIFF -> JPEG -> TIFF, turns a TIFF by its Orientation tag with
// --auto-orient, `configure tif` shows the page whole at 80 x 24 and keeps what is
// confirmed, and --set takes the settings the TIFF exporter describes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/modules/tiff/support/tiff_files.h"
#include "tests/support/tmux_session.h"
#include "tests/tools/command_fixture.h"

namespace {

namespace fs = std::filesystem;
using vxtest::CommandRun;

// Each test works in its own folder, dir, on pictures that MakeTiffSources puts there. References
// come from ImageMagick, libtiff-tools, exiftool and Pillow rather than from vximgio itself.
class TiffCommand : public vxtest::CommandTest {
 protected:
  void SetUp() override {
    vxtest::CommandTest::SetUp();
    // GTEST_SKIP leaves only the function it stands in, so a skip in the base SetUp comes back
    // here and has to be asked for.
    if (IsSkipped()) return;
    if (!vxtest::HaveTiffTools()) GTEST_SKIP() << "ImageMagick, libtiff-tools or exiftool missing";
    // A fatal failure in SetUp keeps the test body from running, so no test starts without its
    // sources.
    ASSERT_TRUE(vxtest::MakeTiffSources(dir.path()));
  }
  // Runs a shell command inside the test's folder and returns what it prints, so commands can name
  // files without a path. The quotes let the folder's path hold spaces.
  std::string In(const std::string& command) {
    return vxtest::Printed("cd '" + dir.path().string() + "' && " + command);
  }
};

TEST_F(TiffCommand, TheFirstRunRegistersTheTiffModuleAndFormatsListsIt) {
  // This has to be the first run in the folder: the registration message looked for in its error
  // output belongs to the run that finds the module.
  const CommandRun r = Run({"formats"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("libvximgio-tiff.so in the component registry"), std::string::npos) << r.err;
  // The row is matched with its exact column spacing, so a change to the table's widths has to be
  // made here too.
  EXPECT_NE(r.out.find("tif     yes     yes     tif, tiff     TIFF Files"), std::string::npos)
      << r.out;
  EXPECT_NE(Run({"version"}).out.find("libvximgio-tiff.so (registered)"), std::string::npos);
}

TEST_F(TiffCommand, TheProfileAnd300DpiSurviveTiffToJpegToTiff) {
  // The script goes to the shell between double quotes, so its own strings use single quotes only.
  const std::string icc =
      "from PIL import ImageCms; open('srgb.icc', 'wb').write("
      "ImageCms.ImageCmsProfile(ImageCms.createProfile('sRGB')).tobytes())";
  ASSERT_TRUE(vxtest::Shell(dir.path(), vxtest::PillowPython() + " -c \"" + icc + "\""));
  // The profile is embedded from srgb.icc, so that file can serve as the reference for both
  // conversions below.
  ASSERT_TRUE(vxtest::Shell(dir.path(),
                            "convert rgb.png -profile srgb.icc -density 300 "
                            "-units PixelsPerInch -compress lzw in.tif"));
  CommandRun r = Run({"convert", "in.tif", "-o", "mid.jpg"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = Run({"convert", "mid.jpg", "-o", "out.tif"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The reference is read through In just like the extracted profiles, so whatever reading through
  // a shell does to binary text happens to both sides alike.
  const std::string profile = In("cat srgb.icc");
  for (const char* file : {"mid.jpg", "out.tif"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(In(std::string("exiftool -b -ICC_Profile ") + file), profile);
    // With -s three times exiftool prints bare values, one a line, in the order the tags are asked
    // for.
    EXPECT_EQ(
        In(std::string("exiftool -s -s -s -XResolution -YResolution -ResolutionUnit ") + file),
        "300\n300\ninches");
  }
  // A second reader, libtiff itself, has to agree with exiftool on the resolution and its unit.
  EXPECT_NE(In("tiffinfo out.tif").find("Resolution: 300, 300 pixels/inch"), std::string::npos);
  int w = 0, h = 0;
  // The second step loses nothing: the TIFF holds the JPEG's pixels as Pillow decodes them.
  const vxtest::Bytes jpeg = vxtest::PillowPixels(dir / "mid.jpg", &w, &h);
  const vxtest::Bytes back = vxtest::PillowPixels(dir / "out.tif", &w, &h);
  // Checked first and fatally, since comparing pixel by pixel makes sense only for buffers of one
  // length.
  ASSERT_EQ(back.size(), jpeg.size());
  EXPECT_LE(vxtest::MaxDifference(back, jpeg), 0);
}

TEST_F(TiffCommand, AutoOrientTurnsATiffAsItsOrientationTagSays) {
  // 3 is a half turn, 6 and 8 are the quarter turns, which also swap width and height.
  for (int orientation : {3, 6, 8}) {
    SCOPED_TRACE(orientation);
    const std::string tag = std::to_string(orientation);
    const std::string in = "o" + tag + ".tif";
    const std::string ours = "up" + tag + ".png";
    const std::string magick = "up" + tag + "_magick.png";
    std::string make = "convert rgb.png -compress lzw ";
    // 274 is the number of TIFF's Orientation tag. tiffset changes the tag and leaves the stored
    // pixels as they are, and it must run before ImageMagick makes the upright reference. For 6
    // the files are o6.tif, up6.png and up6_magick.png.
    make.append(in).append(" && tiffset -s 274 ").append(tag).append(" ").append(in);
    make.append(" && convert ").append(in).append(" -auto-orient ").append(magick);
    ASSERT_TRUE(vxtest::Shell(dir.path(), make));
    const CommandRun r = Run({"convert", in, "-o", ours, "--auto-orient"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Decoded pixels are compared, not files, because two PNG writers may compress the same
    // picture differently.
    EXPECT_EQ(vxtest::PillowPixels(dir / ours), vxtest::PillowPixels(dir / magick));
    EXPECT_NE(vxtest::PillowView(dir / ours), "");
  }
}

TEST_F(TiffCommand, InfoStatesHowATiffStoresItsSamples) {
  ASSERT_TRUE(vxtest::Shell(dir.path(), "convert rgba.png -depth 16 -compress zip deep.tif"));
  const CommandRun r = Run({"info", "--json", "deep.tif"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The facts are matched with their quotes and colons, so the JSON must stay free of spaces
  // between key and value.
  for (const char* fact :
       {"\"bits_per_channel\":16", "\"alpha_bits\":16", "\"color_type\":\"rgba\""}) {
    EXPECT_NE(r.out.find(fact), std::string::npos) << fact << " in " << r.out;
  }
}

TEST_F(TiffCommand, ConfigureTifShowsItsPageWholeAndKeepsWhatIsConfirmed) {
  if (!vxtest::HaveTmux()) GTEST_SKIP() << "no tmux";
  // Registering beforehand keeps that work out of the pane, which should show the settings page
  // alone.
  ASSERT_EQ(Run({"register"}).status, 0);
  vxtest::TmuxSession tmux(dir);
  // tmux starts this command, not Run, so it names its registry and configuration folder itself.
  // Both are relative and depend on the cd before them. The sleep keeps the pane alive after the
  // dialog closes, so a failure can still print it.
  const std::string command = "cd '" + dir.path().string() +
                              "' && COMRT_REGISTRY=registry.db XDG_CONFIG_HOME=config " +
                              VXIMGIO_COMMAND " configure tif; sleep 30";
  ASSERT_EQ(tmux.Run("new-session -d -x 80 -y 24 \"" + command + "\""), 0);
  // The page is drawn some time after the session starts; capturing before this text appears could
  // catch an empty or half-drawn screen.
  ASSERT_TRUE(tmux.WaitFor("Horizontal predictor")) << tmux.Pane();
  const std::string pane = tmux.Pane();
  for (const char* text :
       {"Export Image", "TIFF", "Compression:", "[LZW", "[x] Horizontal predictor",
        "JPEG quality:", "75", "%", "[ OK ] [ Cancel ]"}) {
    EXPECT_NE(pane.find(text), std::string::npos) << text << "\n" << pane;
  }
  // Down chooses Deflate in the list; Enter is OK.
  ASSERT_EQ(tmux.Run("send-keys Down Enter"), 0);
  bool written = false;
  // The keys are handled in another process, so the kept setting is polled for: up to 100 tries
  // with 50 ms between them, about 5 seconds plus the conversions. The conversion gets no --set,
  // so Deflate can come only from what the dialog stored.
  for (int i = 0; i < 100 && !written; ++i) {
    // Removing the last try's file makes sure that tiffinfo judges a file written by this one.
    fs::remove(dir / "c.tif");
    written = Run({"convert", "rgb.png", "-o", "c.tif"}).status == 0 &&
              In("tiffinfo c.tif").find("AdobeDeflate") != std::string::npos;
    if (!written) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(written) << In("tiffinfo c.tif") << tmux.Pane();
}

// --set takes what the exporter describes, as libtiff's tiffinfo reads the files back.
TEST_F(TiffCommand, SetWritesTheCompressionAndPredictorItNames) {
  struct Row {
    std::vector<std::string> set;
    const char* scheme;  // tiffinfo's "Compression Scheme"
    // Whether tiffinfo should report a horizontal predictor.
    bool predictor;
  };
  // The predictor is on by default but shows only with LZW and Deflate, so the rows for none,
  // PackBits and JPEG expect none although they do not switch it off.
  const Row rows[] = {
      {{"compression=none"}, "None", false},
      {{"compression=lzw"}, "LZW", true},
      {{"compression=lzw", "predictor=off"}, "LZW", false},
      {{"compression=deflate"}, "AdobeDeflate", true},
      {{"compression=packbits"}, "PackBits", false},
      {{"compression=jpeg", "quality=40"}, "JPEG", false},
      {{"compression=8"}, "AdobeDeflate", true},  // a choice's value names it too
  };
  for (const Row& row : rows) {
    // Every row writes the same set.tif, hence --overwrite.
    std::vector<std::string> args = {"convert", "rgb.png", "-o", "set.tif", "--overwrite"};
    // Each setting gets a --set of its own: the third row becomes --set compression=lzw --set
    // predictor=off.
    for (const std::string& s : row.set) args.insert(args.end(), {"--set", s});
    SCOPED_TRACE(args.back());
    const CommandRun r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string info = In("tiffinfo set.tif");
    // The newline after the scheme makes the whole name match, not just its beginning.
    EXPECT_NE(info.find(std::string("Compression Scheme: ") + row.scheme + "\n"), std::string::npos)
        << info;
    // Comparing the two truth values fails both on a missing predictor and on one that should not
    // be there.
    EXPECT_EQ(info.find("Predictor: horizontal") != std::string::npos, row.predictor) << info;
  }
  // The JPEG quality reaches libtiff: a lower one makes a smaller file of the same picture.
  for (const char* quality : {"10", "95"}) {
    const std::string out = std::string("q") + quality + ".tif";
    ASSERT_EQ(Run({"convert", "rgb24.bmp", "-o", out, "--set", "compression=jpeg", "--set",
                   std::string("quality=") + quality})
                  .status,
              0);
  }
  EXPECT_LT(fs::file_size(dir / "q10.tif"), fs::file_size(dir / "q95.tif"));
}

TEST_F(TiffCommand, SettingsListsTheTiffSettingsAndSetNamesThemWhenRefused) {
  CommandRun r = Run({"settings"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The newlines at both ends pin the whole line, so a further setting or a changed default shows
  // up here.
  EXPECT_NE(r.out.find("\ntif   compression=lzw predictor=on quality=75\n"), std::string::npos)
      << r.out;
  // A refused setting is a usage error, status 2, found before the output is created. The check
  // that x.tif is absent also leaves a clean start for the next refusal.
  r = Run({"convert", "rgb.png", "-o", "x.tif", "--set", "level=9"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("level is not a setting of TIFF Files; tif takes compression, "
                       "predictor, quality\n"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(dir / "x.tif"));
  // The name zip, which ImageMagick takes for Deflate above, is not one of this exporter's
  // choices.
  r = Run({"convert", "rgb.png", "-o", "x.tif", "--set", "compression=zip"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("bad value for compression: 'zip'; tif compression takes none, lzw, "
                       "deflate, packbits or jpeg (default lzw)\n"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(dir / "x.tif"));
}

}  // namespace

namespace {

// The IPTC record travels between TIFF's tag, JPEG's Photoshop block and PNG's raw profile,
// each made by exiftool or by the step before, as exiftool reads them.
TEST_F(TiffCommand, IptcTravelsBetweenTiffJpegAndPng) {
  // Giving Keywords twice adds two entries to the list, which exiftool later prints joined by a
  // comma and a space.
  ASSERT_TRUE(vxtest::Shell(dir.path(),
                            "convert rgb.png in.jpg && convert rgb.png -compress lzw in.tif && "
                            "exiftool -q -overwrite_original -IPTC:Keywords=alpine "
                            "-IPTC:Keywords=glacier '-IPTC:Caption-Abstract=A long caption' "
                            "in.jpg in.tif"));
  // The order matters: c.png and a.tif are outputs of earlier rows, so the last two rows carry a
  // record that vximgio wrote itself.
  const struct {
    const char* from;
    const char* to;
  } rows[] = {
      {"in.jpg", "a.tif"}, {"in.tif", "b.jpg"}, {"in.tif", "c.png"},
      {"c.png", "d.tif"},  {"a.tif", "e.jpg"},
  };
  const std::string shown = "exiftool -s -s -s -IPTC:Keywords -IPTC:Caption-Abstract ";
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.from) + " -> " + row.to);
    const CommandRun r = Run({"convert", row.from, "-o", row.to});
    ASSERT_EQ(r.status, 0) << r.err;
    // A message naming IPTC would mean the conversion had something to say about the record, even
    // with status 0.
    EXPECT_EQ(r.err.find("IPTC"), std::string::npos) << r.err;
    EXPECT_EQ(In(shown + row.to), "alpine, glacier\nA long caption");
  }
  EXPECT_NE(Run({"info", "a.tif"}).out.find("; IPTC "), std::string::npos);
}

// A file of three pages says so in info, and a conversion names the pages it leaves out.
TEST_F(TiffCommand, AFileOfSeveralPagesIsSaidToHoldPages) {
  ASSERT_TRUE(vxtest::Shell(dir.path(),
                            "convert rgb.png gray.png rgba.png -compress lzw three.tif "
                            "&& convert rgb.png -compress lzw one.tif"));
  CommandRun r = Run({"info", "--json", "three.tif", "one.tif"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Two files give two JSON objects on lines of their own; the second starts at this newline, and
  // cutting there keeps one file's facts from passing for the other's.
  const size_t second = r.out.find("\n{");
  ASSERT_NE(second, std::string::npos) << r.out;
  EXPECT_NE(r.out.substr(0, second).find(",\"pages\":3"), std::string::npos) << r.out;
  // A file of one page has no pages key at all, rather than a count of 1.
  EXPECT_EQ(r.out.substr(second).find("\"pages\""), std::string::npos) << r.out;
  EXPECT_NE(Run({"info", "three.tif"}).out.find("; 3 pages"), std::string::npos);
  r = Run({"convert", "three.tif", "-o", "three.png"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("three.tif: dropped pages 2 to 3 (first of 3 pages written)"),
            std::string::npos)
      << r.err;
  // With --json the same loss is reported as an object on standard output.
  r = Run({"convert", "three.tif", "-o", "three.jpg", "--json"});
  EXPECT_NE(r.out.find("{\"kind\":\"pages\",\"detail\":\"first of 3 pages written\"}"),
            std::string::npos)
      << r.out;
}

// A TIFF cut inside its samples fails its read with the row the data ends at, in libtiff's
// words.
TEST_F(TiffCommand, ACutTiffNamesTheRowItsDataEndsAt) {
  // Strips of 4 rows leave many whole ones ahead of the cut. libtiff writes the directory after
  // the samples, where the cut would remove it; the exiftool edit makes the file be written anew,
  // and the test needs the directory within the part kept.
  ASSERT_TRUE(vxtest::Shell(dir.path(),
                            "convert rgb.png -compress lzw -define tiff:rows-per-strip=4 t.tif && "
                            "exiftool -q -overwrite_original -Artist=x t.tif"));
  const vxtest::Bytes whole = vxtest::ReadFileBytes(dir / "t.tif");
  // Keeps the first four fifths: of 1000 bytes, 800.
  vxtest::WriteFileBytes(dir / "cut.tif",
                         vxtest::Bytes(whole.begin(), whole.begin() + whole.size() * 4 / 5));
  const CommandRun r = Run({"info", "--verify", "cut.tif"});
  EXPECT_EQ(r.status, 1);
  // The row itself is left open, as it depends on how well the samples compress.
  EXPECT_NE(r.err.find("cut.tif: cannot read: the data ends at row "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Read error"), std::string::npos) << r.err;
}

}  // namespace

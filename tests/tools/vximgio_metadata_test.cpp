// What travels with the pixels through the command: the profile, EXIF, XMP and resolution kept
// where the output format holds them and dropped with --strip, the eight orientations turned
// as Pillow's exif_transpose turns them, and the facts and metadata that info --json states.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/tools/command_fixture.h"

namespace {

using vxtest::CommandRun;

// Makes the inputs with Pillow: o1.png .. o8.png (5 x 3, every pixel different, EXIF
// orientation N, a profile, 300 x 150 dpi), photo.jpg (orientation 6, profile, EXIF with a
// maker, 300 x 150 dpi) and photo.png (the same with an XMP packet), and keeps the profile
// as profile.icc.
constexpr const char* kMakeInputs = R"(
import sys
from PIL import Image, ImageCms, PngImagePlugin
d = sys.argv[1]
icc = ImageCms.ImageCmsProfile(ImageCms.createProfile('sRGB')).tobytes()
open(d + '/profile.icc', 'wb').write(icc)
def exif(n):
    e = Image.Exif()
    e[0x0112] = n
    e[0x010f] = 'Maker'
    return e.tobytes()
im = Image.new('RGBA', (5, 3))
for y in range(3):
    for x in range(5):
        im.putpixel((x, y), (40 * x, 80 * y, 10 * x + y, 255 - 9 * (5 * y + x)))
for n in range(1, 9):
    im.save('%s/o%d.png' % (d, n), exif=exif(n), icc_profile=icc, dpi=(300, 150))
photo = Image.new('RGB', (32, 16), (200, 120, 40))
photo.save(d + '/photo.jpg', exif=exif(6), icc_profile=icc, dpi=(300, 150), quality=95)
xmp = PngImagePlugin.PngInfo()
xmp.add_itxt('XML:com.adobe.xmp', "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>")
photo.save(d + '/photo.png', exif=exif(6), icc_profile=icc, dpi=(300, 150), pnginfo=xmp)
)";

// What Pillow finds in a file: "icc=SAME exif=MAKER/ORIENTATION xmp=BOOL dpi=X,Y".
constexpr const char* kLook = R"(
import sys
from PIL import Image
icc = open(sys.argv[1] + '/profile.icc', 'rb').read()
im = Image.open(sys.argv[1] + '/' + sys.argv[2])
e = im.getexif()
xmp = 'XML:com.adobe.xmp' in im.info or any(
    m == 'APP1' and v.startswith(b'http://ns.adobe.com/xap/1.0/') for m, v in
    getattr(im, 'applist', []))
dpi = im.info.get('dpi')
print('icc=%s exif=%s/%s xmp=%s dpi=%s' % (
    im.info.get('icc_profile') == icc if 'icc_profile' in im.info else None,
    e.get(0x010f), e.get(0x0112), xmp,
    '%d,%d' % tuple(round(v) for v in dpi) if dpi else None))
)";

// Whether Pillow's upright picture of the input (exif_transpose) and its picture of the output
// hold the same RGBA pixels, and the output's size: "True 3x5".
constexpr const char* kSameUpright = R"(
import sys
from PIL import Image, ImageOps
d = sys.argv[1]
want = ImageOps.exif_transpose(Image.open(d + '/' + sys.argv[2])).convert('RGBA')
got = Image.open(d + '/' + sys.argv[3]).convert('RGBA')
print(want.size == got.size and want.tobytes() == got.tobytes(), '%dx%d' % got.size)
)";

class CommandMetadata : public vxtest::CommandTest {
 protected:
  void SetUp() override {
    vxtest::CommandTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_EQ(Python(kMakeInputs, ""), "");
  }

  std::string Python(const char* script, const std::string& args) {
    const auto file = dir / "script.py";
    std::ofstream(file) << script;
    std::string out;
    vxtest::RunCommand(vxtest::PillowPython() + " " + file.string() + " '" + dir.path().string() +
                           "' " + args + " 2>&1",
                       &out);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  std::string Look(const std::string& file) { return Python(kLook, file); }

  // pngcheck finds nothing wrong with a PNG the command wrote with metadata (one eXIf chunk).
  void ExpectPngcheckClean(const std::string& file) {
    if (!vxtest::HaveCommands({"pngcheck"})) return;
    std::string out;
    vxtest::RunCommand("pngcheck '" + (dir / file).string() + "' 2>&1", &out);
    EXPECT_EQ(out.substr(0, 3), "OK:") << out;
  }

  // The script's two arguments.
  static std::string Args(const std::string& a, const std::string& b) { return a + " " + b; }
};

TEST_F(CommandMetadata, KeptWhereTheFormatHoldsThemAndStrippedOnAsking) {
  const std::string all = "icc=True exif=Maker/6 xmp=False dpi=300,150";
  const struct {
    const char* input;
    const char* output;
    bool strip;
    std::string seen;
  } rows[] = {
      {"photo.jpg", "k.png", false, all},
      {"photo.png", "k.jpg", false, "icc=True exif=Maker/6 xmp=True dpi=300,150"},
      {"photo.png", "k2.png", false, "icc=True exif=Maker/6 xmp=True dpi=300,150"},
      {"photo.jpg", "k.bmp", false, "icc=None exif=None/None xmp=False dpi=300,150"},
      {"photo.jpg", "k.tga", false, "icc=None exif=None/None xmp=False dpi=None"},
      {"photo.jpg", "s.png", true, "icc=None exif=None/None xmp=False dpi=None"},
      {"photo.png", "s.jpg", true, "icc=None exif=None/None xmp=False dpi=None"},
      // Pillow reads a BMP's 0 pels per metre as 0 dpi.
      {"photo.png", "s.bmp", true, "icc=None exif=None/None xmp=False dpi=0,0"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.input << " -> " << r.output << (r.strip ? " strip" : ""));
    std::vector<std::string> args = {"convert", r.input, "-o", r.output};
    if (r.strip) args.push_back("--strip");
    const CommandRun run = Run(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Look(r.output), r.seen);
    if (std::string(r.output).find(".png") != std::string::npos) ExpectPngcheckClean(r.output);
  }
  // One worker exports both files of a batch: the second, which holds nothing, gets nothing of
  // the first.
  const CommandRun batch =
      Run({"convert", "photo.png", "rgb.png", "-d", "batch", "-t", "jpg", "-j", "1"});
  ASSERT_EQ(batch.status, 0) << batch.err;
  EXPECT_EQ(Look("batch/photo.jpg"), "icc=True exif=Maker/6 xmp=True dpi=300,150");
  EXPECT_EQ(Look("batch/rgb.jpg"), "icc=None exif=None/None xmp=False dpi=None");
  // The second module's WebP objects carry the profile and EXIF (WebP holds no resolution).
  ASSERT_EQ(Run({"convert", "photo.jpg", "-o", "second.webp"}).status, 0);
  const CommandRun back = Run({"convert", "second.webp", "-o", "back.png"});
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(Look("back.png"), "icc=True exif=Maker/6 xmp=False dpi=None");
  const CommandRun second = Run({"info", "--json", "second.webp"});
  EXPECT_NE(second.out.find("\"bits_per_channel\":8,\"color_type\":\"rgb\",\"interlaced\":false,"
                            "\"orientation\":6,\"icc_bytes\":"),
            std::string::npos)
      << second.out;
  // The info of a stripped file says the same.
  const CommandRun info = Run({"info", "--json", "s.png"});
  EXPECT_NE(info.out.find("\"icc_bytes\":0,\"exif_bytes\":0,\"xmp_bytes\":0,\"dpi\":null"),
            std::string::npos)
      << info.out;
}

// Each orientation against Pillow's turn of the same file, to PNG (lossless) and, for the
// EXIF kept, to JPEG; the output's EXIF says 1 and keeps the rest, and a quarter turn (5 to 8)
// swaps the resolution's axes with the picture's, as ImageMagick's and vips's turns do.
TEST_F(CommandMetadata, AutoOrientTurnsAllEightAsPillowDoes) {
  for (int n = 1; n <= 8; ++n) {
    SCOPED_TRACE(n);
    const std::string in = "o" + std::to_string(n) + ".png";
    const std::string out = "up" + std::to_string(n) + ".png";
    const CommandRun run = Run({"convert", in, "-o", out, "--auto-orient"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Python(kSameUpright, Args(in, out)), n >= 5 ? "True 3x5" : "True 5x3");
    EXPECT_EQ(Look(out), std::string("icc=True exif=Maker/1 xmp=False dpi=") +
                             (n >= 5 ? "150,300" : "300,150"));
    ExpectPngcheckClean(out);
    // Without --auto-orient the pixels and the orientation stay as they were.
    const std::string kept = "kept" + std::to_string(n) + ".png";
    ASSERT_EQ(Run({"convert", in, "-o", kept}).status, 0);
    EXPECT_EQ(Python(kSameUpright, Args(in, kept)), n == 1 ? "True 5x3" : "False 5x3");
    EXPECT_EQ(Look(kept), "icc=True exif=Maker/" + std::to_string(n) + " xmp=False dpi=300,150");
  }
  const CommandRun run = Run({"convert", "photo.jpg", "-o", "up.jpg", "--auto-orient"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Look("up.jpg"), "icc=True exif=Maker/1 xmp=False dpi=150,300");
  EXPECT_EQ(vxtest::PillowView(dir / "up.jpg"), "RGB 16x32");
  // Turned and stripped: upright pixels, no EXIF at all.
  ASSERT_EQ(Run({"convert", "o6.png", "-o", "bare.png", "--auto-orient", "--strip"}).status, 0);
  EXPECT_EQ(Python(kSameUpright, "o6.png bare.png"), "True 3x5");
  EXPECT_EQ(Look("bare.png"), "icc=None exif=None/None xmp=False dpi=None");
}

// The keys of info --json on files whose facts their makers state: the PNG suite's names
// (basi0g16: interlaced, grey, 16 bits; tbbn3p08: palette with transparency, which counts as
// 8 bits of alpha), the Go set's
// progressive and CMYK JPEGs, and the files made here.
TEST_F(CommandMetadata, InfoJsonStatesTheFactsAndTheMetadata) {
  const struct {
    std::string file;
    std::string keys;
  } rows[] = {
      {vxtest::Sample("png/pngsuite/basi0g16.png").string(),
       "\"alpha_bits\":0,\"bits_per_channel\":16,\"color_type\":\"gray\",\"interlaced\":true,"
       "\"orientation\":1,\"icc_bytes\":0,\"exif_bytes\":0,\"xmp_bytes\":0,\"dpi\":null"},
      {vxtest::Sample("png/pngsuite/tbbn3p08.png").string(),
       "\"alpha_bits\":8,\"bits_per_channel\":8,\"color_type\":\"palette\",\"interlaced\":false"},
      // The same suite's palette file without tRNS.
      {vxtest::Sample("png/pngsuite/basn3p08.png").string(),
       "\"alpha_bits\":0,\"bits_per_channel\":8,\"color_type\":\"palette\""},
      {vxtest::Sample("png/pngsuite/basn6a16.png").string(),
       "\"alpha_bits\":16,\"bits_per_channel\":16,\"color_type\":\"rgba\""},
      {vxtest::Sample("png/pngsuite/basn4a08.png").string(),
       "\"bits_per_channel\":8,\"color_type\":\"gray+alpha\""},
      {vxtest::Sample("jpeg/go/video-001.progressive.jpeg").string(),
       "\"bits_per_channel\":8,\"color_type\":\"rgb\",\"interlaced\":true"},
      {vxtest::Sample("jpeg/go/video-001.cmyk.jpeg").string(),
       "\"bits_per_channel\":8,\"color_type\":\"cmyk\",\"interlaced\":false"},
      {"photo.jpg",
       "\"alpha_bits\":0,\"bits_per_channel\":8,\"color_type\":\"rgb\",\"interlaced\":false,"
       "\"orientation\":6,\"icc_bytes\":" +
           std::to_string(vxtest::ReadFileBytes(dir / "profile.icc").size()) +
           ",\"icc_description\":\"sRGB built-in\",\"exif_bytes\":"},
      {"photo.png", "\"xmp_bytes\":37,\"dpi\":[300,150]"},
      {"o3.png",
       "\"alpha_bits\":8,\"bits_per_channel\":8,\"color_type\":\"rgba\","
       "\"interlaced\":false,\"orientation\":3"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.file);
    const CommandRun run = Run({"info", "--json", r.file});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(r.keys), std::string::npos) << run.out;
  }
}

// info's line names the two ways of interlacing by their own words: a PNG's rows in passes are
// interlaced, a JPEG's refining scans progressive.
TEST_F(CommandMetadata, InfoCallsAProgressiveJpegProgressive) {
  const struct {
    std::string file;
    std::string said;
  } rows[] = {
      {vxtest::Sample("png/pngsuite/basi0g16.png").string(), "16 bits per channel, interlaced"},
      {vxtest::Sample("jpeg/go/video-001.progressive.jpeg").string(),
       "8 bits per channel, progressive"},
      {vxtest::Sample("jpeg/go/video-001.jpeg").string(), "8 bits per channel; 72 x 72 dpi"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.file);
    const CommandRun run = Run({"info", r.file});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(r.said), std::string::npos) << run.out;
  }
}

}  // namespace

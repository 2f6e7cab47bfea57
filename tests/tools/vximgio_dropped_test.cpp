// What a conversion drops is said, one line per file and only when something is dropped:
// samples deeper than 8 bits, frames after the first, transparency the output cannot keep, each
// kind of metadata the output holds none of or too little room for; --strip silences the
// metadata, --quiet all of it, --json lists it. A picture larger than the output format holds
// is refused with the format's limit before anything is written.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/tools/command_fixture.h"

namespace {

namespace fs = std::filesystem;
using vxtest::CommandRun;

// The inputs, made by Pillow: deep.png (16-bit grey), three.gif (3 frames), two.webp (2
// frames), hole.png (RGBA, one pixel transparent), solid.png (RGBA, all opaque), photo.jpg
// (EXIF with orientation 6, a profile, 300 dpi), xmp.png (an XMP packet and nothing else),
// bigexif.png (an EXIF block of 70000 bytes with orientation 6), texts.png (a Title and a
// Comment text) and wide.png (16384 x 1).
constexpr const char* kMakeInputs = R"(
import sys
from PIL import Image, ImageCms, PngImagePlugin
d = sys.argv[1]
Image.new('I;16', (8, 4), 40000).save(d + '/deep.png')
frames = [Image.new('P', (6, 5), i) for i in range(3)]
frames[0].save(d + '/three.gif', save_all=True, append_images=frames[1:])
rgb = [Image.new('RGB', (6, 5), c) for c in ((200, 10, 10), (10, 200, 10))]
rgb[0].save(d + '/two.webp', save_all=True, append_images=rgb[1:], lossless=True)
hole = Image.new('RGBA', (6, 5), (50, 60, 70, 255))
hole.putpixel((2, 3), (50, 60, 70, 0))
hole.save(d + '/hole.png')
Image.new('RGBA', (6, 5), (50, 60, 70, 255)).save(d + '/solid.png')
icc = ImageCms.ImageCmsProfile(ImageCms.createProfile('sRGB')).tobytes()
e = Image.Exif()
e[0x0112] = 6
Image.new('RGB', (8, 4), (90, 20, 200)).save(d + '/photo.jpg', exif=e.tobytes(),
                                             icc_profile=icc, dpi=(300, 300))
info = PngImagePlugin.PngInfo()
info.add_itxt('XML:com.adobe.xmp', "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>")
Image.new('RGB', (8, 4)).save(d + '/xmp.png', pnginfo=info)
e[0x010e] = 'x' * 70000
Image.new('RGB', (8, 4)).save(d + '/bigexif.png', exif=e.tobytes())
texts = PngImagePlugin.PngInfo()
texts.add_text('Title', 'a title')
texts.add_text('Comment', 'a comment')
Image.new('RGB', (8, 4)).save(d + '/texts.png', pnginfo=texts)
Image.new('RGB', (16384, 1), (1, 2, 3)).save(d + '/wide.png')
)";

class Dropped : public vxtest::CommandTest {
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

  // The command's lines that say what was dropped.
  static std::string DroppedLines(const std::string& err) {
    std::string lines;
    size_t start = 0;
    for (size_t end; (end = err.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string line = err.substr(start, end - start);
      if (line.find(": dropped ") != std::string::npos) lines += line + "\n";
    }
    return lines;
  }
};

TEST_F(Dropped, EachKindIsSaidInOneLineOnlyWhenDropped) {
  struct Row {
    std::vector<std::string> args;
    std::string said;  // the whole dropped line, or empty when none may come
  };
  const Row rows[] = {
      {{"deep.png", "-o", "deep.bmp"},
       "vximgio: deep.png: dropped 16-bit samples (written as 8-bit)\n"},
      {{"three.gif", "-o", "three.png"},
       "vximgio: three.gif: dropped frames 2 to 3 (first of 3 frames written)\n"},
      {{"two.webp", "-o", "two.png"},
       "vximgio: two.webp: dropped the second frame (first of 2 frames written)\n"},
      {{"hole.png", "-o", "hole.jpg"},
       "vximgio: hole.png: dropped transparency (the output keeps no alpha; written opaque)\n"},
      {{"hole.png", "-o", "hole24.tga", "--set", "depth=24"},
       "vximgio: hole.png: dropped transparency (the output keeps no alpha; written opaque)\n"},
      {{"hole.png", "-o", "hole-rgb.png", "--set", "colortype=rgb"},
       "vximgio: hole.png: dropped transparency (the output keeps no alpha; written opaque)\n"},
      {{"hole.png", "-o", "hole.png.png"}, ""},  // the automatic colour type keeps it
      {{"hole.png", "-o", "hole.tga"}, ""},      // 32-bit Targa keeps alpha
      {{"hole.png", "-o", "hole.webp"}, ""},     // so does WebP
      {{"solid.png", "-o", "solid.jpg"}, ""},    // nothing was transparent
      {{"photo.jpg", "-o", "photo.tga"},
       "vximgio: photo.jpg: dropped resolution (Targa Files hold none); colour profile (Targa "
       "Files hold none); EXIF (Targa Files hold none; orientation 6 with it)\n"},
      {{"photo.jpg", "-o", "photo.bmp"},
       "vximgio: photo.jpg: dropped colour profile (Windows Bitmap Files hold none); EXIF "
       "(Windows Bitmap Files hold none; orientation 6 with it)\n"},
      {{"photo.jpg", "-o", "photo.png"}, ""},
      {{"photo.jpg", "-o", "turned.tga", "--auto-orient"},
       "vximgio: photo.jpg: dropped resolution (Targa Files hold none); colour profile (Targa "
       "Files hold none); EXIF (Targa Files hold none)\n"},
      {{"xmp.png", "-o", "xmp.webp"}, ""},  // WebP holds XMP
      {{"xmp.png", "-o", "xmp.bmp"},
       "vximgio: xmp.png: dropped XMP (Windows Bitmap Files hold none)\n"},
      // JPEG holds a comment alone of the texts.
      {{"texts.png", "-o", "texts.jpg"},
       "vximgio: texts.png: dropped text \"Title\" (JPEG Files hold none)\n"},
      {{"bigexif.png", "-o", "bigexif.jpg"},
       "vximgio: bigexif.png: dropped EXIF (70040 bytes, more than JPEG Files hold; "
       "orientation 6 with it)\n"},
      {{"photo.jpg", "-o", "stripped.tga", "--strip"}, ""},
      {{"photo.jpg", "-o", "quiet.tga", "-q"}, ""},
      {{"hole.png", "-o", "quiet.jpg", "--quiet"}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[2]);
    std::vector<std::string> args = {"convert"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const CommandRun r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(DroppedLines(r.err), row.said) << r.err;
  }
  // What was said dropped is gone from the files, as Pillow reads them; what was kept is there.
  EXPECT_EQ(vxtest::PillowView(dir / "hole.jpg"), "RGB 6x5");
  EXPECT_EQ(vxtest::PillowView(dir / "hole.tga"), "RGBA 6x5");
  EXPECT_EQ(Python("import sys; from PIL import Image; "
                   "print(len(Image.open(sys.argv[1] + '/bigexif.jpg').getexif()))",
                   ""),
            "0");
  EXPECT_EQ(Python("import sys; from PIL import Image; im = Image.open(sys.argv[1] + "
                   "'/photo.bmp'); print(round(im.info['dpi'][0]), 'icc_profile' in im.info)",
                   ""),
            "300 False");
}

TEST_F(Dropped, JsonListsTheDroppedKindsAndOnlyWhenThereAreAny) {
  const CommandRun r = Run({"convert", "photo.jpg", "hole.png", "solid.png", "-d", "out", "-t",
                            "jpg", "--json", "-j", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(DroppedLines(r.err), "");  // the JSON says it
  const std::string script =
      "import json, sys\n"
      "for line in sys.stdin:\n"
      "    o = json.loads(line)\n"
      "    print(o['input'], [d['kind'] for d in o.get('dropped', [])])\n";
  vxtest::WriteFileBytes(dir / "results.jsonl", std::vector<uint8_t>(r.out.begin(), r.out.end()));
  std::string out;
  vxtest::RunCommand(vxtest::PillowPython() + " -c \"" + script + "\" < '" +
                         (dir / "results.jsonl").string() + "'",
                     &out);
  EXPECT_EQ(out, "photo.jpg []\nhole.png ['alpha']\nsolid.png []\n");
  const CommandRun tga = Run({"convert", "photo.jpg", "-o", "p.tga", "--json"});
  EXPECT_NE(tga.out.find("\"dropped\":[{\"kind\":\"resolution\",\"detail\":\"Targa Files hold "
                         "none\"},{\"kind\":\"icc\","),
            std::string::npos)
      << tga.out;
}

// The exporter's own limits, before any pixel is read: the line names them, nothing is
// written, and the same picture goes where it fits.
TEST_F(Dropped, APictureLargerThanTheFormatHoldsIsRefusedWithItsLimit) {
  CommandRun r = Run({"convert", "wide.png", "-o", "wide.webp"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("wide.png: cannot write: the picture is 16384 x 1, larger than WebP Files "
                       "hold (at most 16383 x 16383)"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(dir / "wide.webp"));
  EXPECT_TRUE(vxtest::Temporaries(dir.path()).empty());
  r = Run({"convert", "wide.png", "-o", "wide.jpg"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(vxtest::PillowView(dir / "wide.jpg"), "RGB 16384x1");
}

}  // namespace

// --fit: the sizes a box gives (landscape, portrait, one side alone, a picture that fits
// already) through every input and output format, pipes and -r; the box applied to the upright
// picture with --auto-orient, the resolution scaled; transparent pixels lending no colour; the
// memory budget counting the reduced picture; and the quality against a Lanczos-3 reference
// made by Pillow from the full decode, beside vipsthumbnail's.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/command_fixture.h"

namespace {

using vxtest::CommandRun;

// in/land-EXT.EXT (400 x 300) in every format the modules read, land.jpg, port.jpg (300 x 400),
// small.png (50 x 40), big.png (2000 x 1500); turned.jpg (400 x 200, EXIF orientation 6, 300 x
// 150 dpi, the left half red, the right blue); stripes.png and stripes.webp (300 x 200:
// transparent red, opaque green stripes 3 pixels wide every 10); huge.jpg (4000 x 3000).
constexpr const char* kMakeInputs = R"(
import sys
from PIL import Image
d = sys.argv[1]
def picture(w, h):
    im = Image.linear_gradient('L').resize((w, h))
    return Image.merge('RGB', (im, im.transpose(Image.FLIP_LEFT_RIGHT), im.rotate(90).resize((w, h))))
land = picture(400, 300)
for ext in ['jpg', 'png', 'webp', 'gif', 'bmp', 'tga']:
    land.save(d + '/in/land-%s.%s' % (ext, ext))
land.save(d + '/land.jpg')
picture(300, 400).save(d + '/port.jpg')
picture(50, 40).save(d + '/small.png')
picture(2000, 1500).save(d + '/big.png')
turned = Image.new('RGB', (400, 200), (220, 20, 20))
turned.paste((20, 20, 220), (200, 0, 400, 200))
e = Image.Exif()
e[0x0112] = 6
turned.save(d + '/turned.jpg', exif=e.tobytes(), dpi=(300, 150), quality=95)
stripes = Image.new('RGBA', (300, 200), (255, 0, 0, 0))
for x in range(0, 300, 10):
    stripes.paste((0, 255, 0, 255), (x, 0, x + 3, 200))
stripes.save(d + '/stripes.png')
stripes.save(d + '/stripes.webp', lossless=True, exact=True)
picture(4000, 3000).save(d + '/huge.jpg', quality=80)
)";

// For the named file: "WxH", then the visible pixels with any red, the visible pixels, the
// green ones among them.
constexpr const char* kRedInVisible = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1] + '/' + sys.argv[2]).convert('RGBA')
px = list(im.getdata())
visible = [p for p in px if p[3] > 0]
print('%dx%d' % im.size, sum(1 for p in visible if p[0] > 0), len(visible),
      sum(1 for p in visible if p[1] > 128))
)";

// The PSNR of a file against Pillow's upright picture of another, scaled by Lanczos to its
// size: "WxH DB".
constexpr const char* kAgainstUpright = R"(
import sys, math
from PIL import Image, ImageOps, ImageChops, ImageStat
d = sys.argv[1]
got = Image.open(d + '/' + sys.argv[3]).convert('RGB')
ref = ImageOps.exif_transpose(Image.open(d + '/' + sys.argv[2])).convert('RGB')
ref = ref.resize(got.size, Image.LANCZOS)
s = ImageStat.Stat(ImageChops.difference(got, ref))
mse = sum(s.sum2) / (3 * got.size[0] * got.size[1])
print('%dx%d %.1f' % (got.size + (10 * math.log10(255 * 255 / mse) if mse else 99,)))
)";

// photo.jpg (1600 x 1200: soft shapes, edges and grain) and drawing.png (1500 x 1000: thin
// lines and outlined boxes on white); then, for each with each box, ours (vximgio's output as
// PNG) and vips (vipsthumbnail's) against Pillow's Lanczos from the full decode, at the size
// each has: "NAME BOX OURS_DB VIPS_DB" per line.
constexpr const char* kQuality = R"(
import sys, math, random, subprocess
from PIL import Image, ImageDraw, ImageFilter, ImageChops, ImageStat
d, vximgio = sys.argv[1], sys.argv[2]
rnd = random.Random(5)
small = Image.new('RGB', (200, 150))
draw = ImageDraw.Draw(small)
for _ in range(60):
    x, y, r = rnd.randrange(200), rnd.randrange(150), rnd.randrange(4, 40)
    draw.ellipse((x - r, y - r, x + r, y + r), fill=tuple(rnd.randrange(256) for _ in range(3)))
photo = small.filter(ImageFilter.GaussianBlur(1)).resize((1600, 1200), Image.BICUBIC)
photo = Image.blend(photo, Image.effect_noise((1600, 1200), 40).convert('RGB'), 0.15)
photo.save(d + '/photo.jpg', quality=90)
drawing = Image.new('RGB', (1500, 1000), 'white')
draw = ImageDraw.Draw(drawing)
for _ in range(150):
    draw.line([rnd.randrange(1500), rnd.randrange(1000), rnd.randrange(1500), rnd.randrange(1000)],
              fill=tuple(rnd.randrange(200) for _ in range(3)), width=rnd.randrange(1, 6))
for _ in range(40):
    x, y = rnd.randrange(1400), rnd.randrange(900)
    draw.rectangle((x, y, x + rnd.randrange(20, 200), y + rnd.randrange(20, 200)), outline='black',
                   width=2, fill=tuple(rnd.randrange(256) for _ in range(3)))
drawing.save(d + '/drawing.png')
def psnr(path, source):
    got = Image.open(path).convert('RGB')
    ref = source.resize(got.size, Image.LANCZOS)
    s = ImageStat.Stat(ImageChops.difference(got, ref))
    mse = sum(s.sum2) / (3 * got.size[0] * got.size[1])
    return 10 * math.log10(255 * 255 / mse) if mse else 99
for name in ['photo.jpg', 'drawing.png']:
    full = Image.open(d + '/' + name).convert('RGB')
    for box in ['256x256', '700x700', '1000x']:
        ours, vips = d + '/ours.png', d + '/vips.png'
        subprocess.run([vximgio, 'convert', d + '/' + name, '-o', ours, '--fit', box,
                        '--overwrite'], check=True, capture_output=True)
        vbox = box if box[-1] != 'x' else box[:-1]
        subprocess.run(['vipsthumbnail', d + '/' + name, '-s', vbox, '-o', vips], check=True)
        print(name, box, '%.2f %.2f' % (psnr(ours, full), psnr(vips, full)))
)";

class CommandFit : public vxtest::CommandTest {
 protected:
  void SetUp() override {
    vxtest::CommandTest::SetUp();
    if (IsSkipped()) return;
    std::filesystem::create_directories(dir / "in");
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

  std::string SizeOf(const std::string& name) {
    const std::string view = vxtest::PillowView(dir / name);
    return view.substr(view.find(' ') + 1);
  }
};

TEST_F(CommandFit, ShrinksIntoTheBoxWithItsAspectAndNeverEnlarges) {
  const struct {
    const char* input;
    const char* box;
    const char* size;
  } rows[] = {
      {"land.jpg", "100x100", "100x75"},
      {"port.jpg", "100x100", "75x100"},
      {"land.jpg", "80x", "80x60"},
      {"in/land-png.png", "x60", "80x60"},
      {"port.jpg", "1000x90", "68x90"},
      {"in/land-webp.webp", "399x", "399x299"},
      {"small.png", "100x100", "50x40"},
      {"land.jpg", "400x300", "400x300"},
      // Reductions beyond what libswscale's sliced filters reach on their own.
      {"big.png", "40x40", "40x30"},
      {"huge.jpg", "10x10", "10x8"},
      {"big.png", "1x1", "1x1"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.input << " --fit " << r.box);
    const CommandRun run =
        Run({"convert", r.input, "-o", "out.png", "--fit", r.box, "--overwrite"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(SizeOf("out.png"), r.size);
    EXPECT_NE(run.out.find("(" + std::string(r.size) + ")"), std::string::npos) << run.out;
  }
  // A picture that fits already is the plain conversion, pixel for pixel.
  ASSERT_EQ(Run({"convert", "small.png", "-o", "plain.png"}).status, 0);
  ASSERT_EQ(Run({"convert", "small.png", "-o", "fitted.png", "--fit", "60x60"}).status, 0);
  EXPECT_EQ(vxtest::PillowPixels(dir / "fitted.png"), vxtest::PillowPixels(dir / "plain.png"));
  for (const char* bad : {"x", "0x10", "10x0", "-5x", "10", "axb", "10x10x10"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(Run({"convert", "small.png", "-o", "bad.png", "--fit", bad}).status, 2);
  }
}

// Every input format, with -r and several jobs, into every output format; and through pipes.
TEST_F(CommandFit, WorksForEveryFormatInBatchesAndPipes) {
  for (const char* type : {"png", "jpg", "webp", "bmp", "tga"}) {
    SCOPED_TRACE(type);
    const std::string out = std::string("out-") + type;
    const CommandRun run =
        Run({"convert", "-r", "in", "-d", out, "-t", type, "--fit", "100x100", "--jobs", "3"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* ext : {"jpg", "png", "webp", "gif", "bmp", "tga"}) {
      SCOPED_TRACE(ext);
      EXPECT_EQ(SizeOf(out + "/land-" + ext + "." + type), "100x75");
    }
  }
  vxtest::RunOptions options;
  std::ifstream in(dir / "land.jpg", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  options.input = bytes.str();
  const CommandRun piped = Run({"convert", "jpg:-", "-o", "png:-", "--fit", "x30"}, options);
  ASSERT_EQ(piped.status, 0) << piped.err;
  std::ofstream(dir / "piped.png", std::ios::binary) << piped.out;
  EXPECT_EQ(SizeOf("piped.png"), "40x30");
}

// The box holds the upright picture: 400 x 200 stored with orientation 6 stands 200 x 400.
// The red half then lies on top, the resolution is scaled with the pixels (a quarter of 300 x
// 150 dpi on the stored axes, which the turn swaps), and the EXIF says 1.
TEST_F(CommandFit, TheBoxHoldsTheUprightPictureAndTheResolutionScales) {
  const CommandRun run =
      Run({"convert", "turned.jpg", "-o", "up.png", "--auto-orient", "--fit", "100x100"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(vxtest::PillowView(dir / "up.png"), "RGB 50x100");
  const std::string score = Python(kAgainstUpright, "turned.jpg up.png");
  ASSERT_EQ(score.substr(0, score.find(' ')), "50x100") << score;
  EXPECT_GT(std::stod(score.substr(score.find(' ') + 1)), 30.0) << score;
  const std::string look = Python(R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1] + '/up.png')
top, bottom = im.getpixel((25, 10)), im.getpixel((25, 90))
print(im.getexif().get(0x0112), tuple(round(v, 1) for v in im.info['dpi']),
      top[0] > 150 > top[2], bottom[2] > 150 > bottom[0])
)",
                                  "");
  EXPECT_EQ(look, "1 (37.5, 75.0) True True");
  const CommandRun kept = Run({"convert", "turned.jpg", "-o", "kept.png", "--fit", "100x100"});
  ASSERT_EQ(kept.status, 0) << kept.err;
  EXPECT_EQ(vxtest::PillowView(dir / "kept.png"), "RGB 100x50");
}

// Transparent red under opaque green stripes: premultiplied filtering gives no visible pixel
// any red, whether libswscale scales (Lanczos at 97, a box at half) or libwebp does.
TEST_F(CommandFit, TransparentPixelsLendNoColour) {
  const struct {
    const char* input;
    const char* box;
    const char* size;
  } rows[] = {
      {"stripes.png", "97x97", "97x65"},
      {"stripes.png", "150x", "150x100"},
      {"stripes.webp", "97x97", "97x65"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.input << " --fit " << r.box);
    const CommandRun run =
        Run({"convert", r.input, "-o", "striped.png", "--fit", r.box, "--overwrite"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream seen(Python(kRedInVisible, "striped.png"));
    std::string size;
    long red = -1, visible = -1, green = -1;
    seen >> size >> red >> visible >> green;
    EXPECT_EQ(size, r.size);
    EXPECT_EQ(red, 0);
    EXPECT_GT(visible, 0);
    EXPECT_GT(green, 0);
  }
}

// 4000 x 3000 pixels take 46 MiB; the JPEG decoder's eighth, 500 x 375, takes 0.7 MiB, and the
// budget counts that.
TEST_F(CommandFit, TheMemoryBudgetCountsTheReducedPicture) {
  const CommandRun full = Run({"convert", "huge.jpg", "-o", "full.png", "--max-memory", "8M"});
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("more than --max-memory"), std::string::npos) << full.err;
  const CommandRun fitted =
      Run({"convert", "huge.jpg", "-o", "thumb.jpg", "--max-memory", "8M", "--fit", "256x256"});
  ASSERT_EQ(fitted.status, 0) << fitted.err;
  EXPECT_EQ(SizeOf("thumb.jpg"), "256x192");
}

// At least as close to Pillow's Lanczos-3 from the full decode as vipsthumbnail's output is,
// less 1 dB, for a photo (which the JPEG decoder shrinks first) and a drawing with sharp edges.
TEST_F(CommandFit, AsCloseToALanczosReferenceAsVipsthumbnail) {
  ASSERT_EQ(vxtest::RunCommand("vipsthumbnail --help > /dev/null 2>&1"), 0)
      << "vipsthumbnail (libvips-tools, installed by scripts/setup) is missing";
  const std::string command = std::string("'") + VXIMGIO_COMMAND + "'";
  std::istringstream lines(Python(kQuality, command));
  int rows = 0;
  std::string name, box;
  double ours = 0, vips = 0;
  while (lines >> name >> box >> ours >> vips) {
    SCOPED_TRACE(testing::Message() << name << " --fit " << box);
    ++rows;
    EXPECT_GE(ours, vips - 1.0) << "ours " << ours << " dB, vipsthumbnail " << vips << " dB";
  }
  EXPECT_EQ(rows, 6) << lines.str();
}

}  // namespace

// Metadata as other tools write it, through the command: files made here by exiftool,
// ImageMagick and vips (WebP chunks, EXIF after the image data and twice, raw profiles, IPTC,
// text, colour chunks, CMYK with a SWOP profile, EXIF with a pointer out of range), checked
// against exiftool, Pillow, Little CMS (through Pillow's ImageCms) and pngcheck.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/command_fixture.h"

namespace {

using vxtest::CommandRun;
namespace fs = std::filesystem;

// The profiles of Debian's libgs-common: a SWOP CMYK one and an Adobe RGB (1998) one.
constexpr const char* kSwopProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
constexpr const char* kAdobeRgbProfile = "/usr/share/color/icc/ghostscript/a98.icc";

// Makes the inputs in the folder $1. cam.jpg is what a camera and a photo desk leave: EXIF
// (orientation 6, a make, 300 dpi and no JFIF), IPTC, a comment, XMP and a profile, written by
// exiftool; the others are ImageMagick's and vips's conversions of it, older ImageMagick's raw
// EXIF profile, PNG text and colour chunks, a SWOP CMYK JPEG, an Adobe RGB PNG, a palette PNG
// with transparency, and cam.jpg with its thumbnail or GPS pointer out of range.
constexpr const char* kMakeInputs = R"(set -e
cd "$1"
/usr/bin/python3 - <<'EOF'
from PIL import Image, ImageCms
open('srgb.icc', 'wb').write(ImageCms.ImageCmsProfile(ImageCms.createProfile('sRGB')).tobytes())
im = Image.new('RGB', (48, 32))
im.putdata([(5 * x, 7 * y, 200 - 3 * x + y) for y in range(32) for x in range(48)])
im.save('base.jpg', quality=95)
im.save('base.png')
p = Image.new('P', (6, 4))
p.putpalette([0, 0, 0, 250, 0, 0, 0, 250, 0])
p.putdata([i % 3 for i in range(24)])
p.save('pal_seed.png')
EOF
cp base.jpg cam.jpg
exiftool -q -overwrite_original -JFIF:all= -n -Orientation=6 -Make=Maker -XResolution=300 \
  -YResolution=300 -ResolutionUnit=2 -IPTC:Keywords=alpha -IPTC:Keywords=beta \
  -IPTC:Caption-Abstract='A caption' -IPTC:By-line=Someone -IPTC:CopyrightNotice='(c) me' \
  -Comment='hello comment' -XMP-dc:Title='xmp title' '-ICC_Profile<=srgb.icc' cam.jpg
/usr/bin/convert cam.jpg im.png
/usr/bin/convert cam.jpg im.webp
vips copy cam.jpg vips.png
vips copy cam.jpg vips.webp
exiftool -b -EXIF cam.jpg > cam.exif
/usr/bin/python3 - <<'EOF'
import binascii
from PIL import Image, PngImagePlugin
data = b'Exif\0\0' + open('cam.exif', 'rb').read()
h = binascii.hexlify(data).decode()
text = '\nexif\n%8d\n%s\n' % (len(data), '\n'.join(h[i:i + 72] for i in range(0, len(h), 72)))
info = PngImagePlugin.PngInfo()
info.add_text('Raw profile type exif', text, zip=True)
Image.open('base.png').save('rawexif.png', pnginfo=info)
EOF
cp base.png text.png
exiftool -q -overwrite_original -PNG:Title='A title' -PNG:Author='Ann Author' \
  -PNG:Copyright='(c) 2024 Ann' -PNG:Comment='A comment é' -PNG:Gamma=2.2 \
  -PNG:SRGBRendering=Perceptual text.png
/usr/bin/convert base.png -profile srgb.icc -profile $2 -quality 95 swop.jpg
cp base.png adobe.png
exiftool -q -overwrite_original "-ICC_Profile<=$3" adobe.png
/usr/bin/convert pal_seed.png -transparent black PNG8:pal.png
cp cam.jpg gps.jpg
exiftool -q -overwrite_original -GPSLatitude=10 -GPSLatitudeRef=N gps.jpg
/usr/bin/python3 - <<'EOF'
import struct
def patch(name, out, what):
    d = bytearray(open(name, 'rb').read())
    t = d.find(b'Exif\0\0') + 6
    le = d[t:t + 2] == b'II'
    u16 = lambda p: struct.unpack_from('<H' if le else '>H', d, t + p)[0]
    u32 = lambda p: struct.unpack_from('<I' if le else '>I', d, t + p)[0]
    ifd = u32(4)
    n = u16(ifd)
    far = struct.pack('<I' if le else '>I', 0x7FFFFFF0)
    if what == 'ifd1':
        at = ifd + 2 + 12 * n
    else:
        at = next(ifd + 2 + 12 * i + 8 for i in range(n) if u16(ifd + 2 + 12 * i) == 0x8825)
    d[t + at:t + at + 4] = far
    open(out, 'wb').write(d)
patch('cam.jpg', 'bad_ifd1.jpg', 'ifd1')
patch('gps.jpg', 'bad_gps.jpg', 'gps')
EOF
)";

// exiftool's view of files: "orientation icc exif xmp iptc comment" per file, each kind 0 or 1.
constexpr const char* kExiftoolKinds = R"(
import json, subprocess, sys
out = subprocess.run(['exiftool', '-j', '-G1', '-n', '-a'] + sys.argv[1:], capture_output=True,
                     text=True).stdout
for e in json.loads(out):
    has = lambda p: int(any(k.startswith(p) for k in e))
    comment = int(any(k in e for k in ('File:Comment', 'PNG:Comment')))
    print(e.get('IFD0:Orientation', 1), has('ICC'), has('IFD0:'), has('XMP-'), has('IPTC:'),
          comment)
)";

// The same kinds from info --json lines.
constexpr const char* kInfoKinds = R"(
import json, sys
for line in sys.stdin:
    e = json.loads(line)
    comment = int(any(t['keyword'].lower() == 'comment' for t in e['text']))
    print(e['orientation'], int(e['icc_bytes'] > 0), int(e['exif_bytes'] > 0),
          int(e['xmp_bytes'] > 0), int(e['iptc_bytes'] > 0), comment)
)";

// The blocks exiftool extracts from a file: "EXIF=sha ICC=sha XMP=sha IPTC=sha" (- when absent).
constexpr const char* kBlocks = R"(
import hashlib, subprocess, sys
parts = []
for tag in ('EXIF', 'ICC_Profile', 'XMP', 'IPTC'):
    b = subprocess.run(['exiftool', '-b', '-' + tag, sys.argv[1]], capture_output=True).stdout
    parts.append('%s=%s' % (tag, hashlib.sha256(b).hexdigest()[:12] if b else '-'))
print(' '.join(parts))
)";

// The mean difference of the pixels (RGB) of the second file from the first file as Pillow
// shows it: turned upright (exif_transpose), or converted to sRGB through its profile with
// Little CMS (perceptual), as the third argument says.
constexpr const char* kMeanDifference = R"(
import io, sys
from PIL import Image, ImageCms, ImageOps
want = Image.open(sys.argv[1])
if sys.argv[3] == 'upright':
    want = ImageOps.exif_transpose(want).convert('RGB')
else:
    src = ImageCms.ImageCmsProfile(io.BytesIO(want.info['icc_profile']))
    want = ImageCms.profileToProfile(want, src, ImageCms.createProfile('sRGB'),
                                     renderingIntent=0, outputMode='RGB')
got = Image.open(sys.argv[2]).convert('RGB')
if want.size != got.size:
    print('size', want.size, got.size)
else:
    a, b = want.tobytes(), got.tobytes()
    print('%.2f' % (sum(abs(x - y) for x, y in zip(a, b)) / len(a)))
)";

class ForeignMetadata : public vxtest::CommandTest {
 protected:
  void SetUp() override {
    vxtest::CommandTest::SetUp();
    if (IsSkipped()) return;
    if (!vxtest::HaveCommands({"exiftool", "/usr/bin/convert", "vips", "pngcheck"}) ||
        !fs::exists(kSwopProfile))
      GTEST_SKIP() << "exiftool, ImageMagick, vips, pngcheck or libgs-common missing";
    std::ofstream(dir / "make.sh") << kMakeInputs;
    std::string out;
    ASSERT_EQ(
        vxtest::RunCommand("bash '" + (dir / "make.sh").string() + "' '" + dir.path().string() +
                               "' " + kSwopProfile + " " + kAdobeRgbProfile + " 2>&1",
                           &out),
        0)
        << out;
  }

  std::string Python(const char* script, const std::string& args, const std::string& input = "") {
    const auto file = dir / "script.py";
    std::ofstream(file) << script;
    std::string out;
    const std::string feed = input.empty() ? "" : " < '" + (dir / "feed.txt").string() + "'";
    if (!input.empty()) std::ofstream(dir / "feed.txt") << input;
    vxtest::RunCommand("cd '" + dir.path().string() + "' && /usr/bin/python3 -W ignore " +
                           file.string() + " " + args + feed + " 2>&1",
                       &out);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  std::string Shell(const std::string& command) {
    std::string out;
    vxtest::RunCommand("cd '" + dir.path().string() + "' && " + command + " 2>&1", &out);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  // pngcheck's verdict on every PNG the test wrote.
  void ExpectPngcheckClean(const std::vector<std::string>& files) {
    for (const std::string& f : files) {
      if (f.size() < 4 || f.substr(f.size() - 4) != ".png") continue;
      SCOPED_TRACE(f);
      const std::string verdict = Shell("pngcheck " + f);
      EXPECT_EQ(verdict.substr(0, 3), "OK:") << verdict;
    }
  }
};

const char* const kInputs[] = {"cam.jpg",   "im.png",      "im.webp",      "vips.png",
                               "vips.webp", "rawexif.png", "text.png",     "swop.jpg",
                               "adobe.png", "pal.png",     "bad_ifd1.jpg", "bad_gps.jpg"};

TEST_F(ForeignMetadata, InfoAgreesWithExiftoolOnOrientationAndKinds) {
  std::vector<std::string> files(std::begin(kInputs), std::end(kInputs));
  // Converted files too: what the command writes must read back the same to both.
  for (const char* out : {"c.png", "c.webp", "c2.jpg"}) {
    const std::string from = std::string(out) == "c2.jpg" ? "c.png" : "cam.jpg";
    const CommandRun run = Run({"convert", from, "-o", out});
    ASSERT_EQ(run.status, 0) << run.err;
    files.push_back(out);
  }
  std::vector<std::string> args = {"info", "--json"};
  args.insert(args.end(), files.begin(), files.end());
  const CommandRun info = Run(args);
  ASSERT_EQ(info.status, 0) << info.err;
  std::string names;
  for (const std::string& f : files) names += " " + f;
  const std::string ours = Python(kInfoKinds, "", info.out);
  const std::string theirs = Python(kExiftoolKinds, names);
  std::istringstream a(ours), b(theirs);
  std::string lineA, lineB;
  for (const std::string& f : files) {
    SCOPED_TRACE(f);
    ASSERT_TRUE(std::getline(a, lineA) && std::getline(b, lineB)) << ours << "\n" << theirs;
    EXPECT_EQ(lineA, lineB) << "orientation icc exif xmp iptc comment";
  }
  // Kinds that the table above names explicitly for the files made to show them.
  const struct {
    const char* file;
    const char* keys;
  } rows[] = {
      {"cam.jpg", "\"dpi\":[300,300],\"iptc_bytes\":63"},
      {"im.webp", "\"bits_per_channel\":8,\"color_type\":\"rgb\",\"interlaced\":false"},
      {"pal.png", "\"alpha\":8,\"alpha_bits\":8,\"bits_per_channel\":"},
      {"text.png", "{\"keyword\":\"Title\",\"text\":\"A title\"}"},
      {"bad_gps.jpg", "\"orientation\":6"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.file);
    EXPECT_NE(info.out.find(std::string("{\"file\":\"") + r.file), std::string::npos);
    const size_t at = info.out.find(std::string("{\"file\":\"") + r.file);
    const std::string line = info.out.substr(at, info.out.find('\n', at) - at);
    EXPECT_NE(line.find(r.keys), std::string::npos) << line;
  }
}

// WebP <-> JPEG <-> PNG keep the EXIF block, the profile and the XMP packet byte for byte, and
// JPEG <-> PNG the IPTC datasets too, as exiftool extracts them.
TEST_F(ForeignMetadata, BlocksTravelByteForByte) {
  const struct {
    const char* input;
    const char* output;
    bool iptc;  // the output format holds IPTC
  } rows[] = {
      {"cam.jpg", "a.png", true},     {"a.png", "b.jpg", true},   {"cam.jpg", "a.webp", false},
      {"a.webp", "c.jpg", false},     {"a.webp", "c.png", false}, {"vips.webp", "d.png", false},
      {"im.webp", "e.jpg", false},    {"im.png", "f.jpg", true},  {"vips.png", "g.webp", false},
      {"rawexif.png", "h.jpg", true},
  };
  std::vector<std::string> written;
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.input << " -> " << r.output);
    const CommandRun run = Run({"convert", r.input, "-o", r.output});
    ASSERT_EQ(run.status, 0) << run.err;
    written.push_back(r.output);
    std::string want = Python(kBlocks, r.input);
    if (!r.iptc) want = want.substr(0, want.find(" IPTC=")) + " IPTC=-";
    EXPECT_EQ(Python(kBlocks, r.output), want);
  }
  ExpectPngcheckClean(written);
  // The comment and keywords as exiftool reads them after JPEG -> PNG -> JPEG.
  EXPECT_EQ(Shell("exiftool -s3 -Comment -Keywords b.jpg"), "hello comment\nalpha, beta");
}

// Orientation from WebP chunks, eXIf after the image data (ImageMagick) or twice (vips), and a
// raw EXIF profile, applied by --auto-orient as Pillow turns the same file; the output says 1.
TEST_F(ForeignMetadata, AutoOrientReadsEveryPlaceOrientationIsKept) {
  std::vector<std::string> written;
  for (const char* input : {"cam.jpg", "im.png", "vips.png", "rawexif.png", "im.webp", "vips.webp",
                            "bad_ifd1.jpg", "bad_gps.jpg"}) {
    SCOPED_TRACE(input);
    const std::string out = std::string("up_") + input + ".png";
    const CommandRun run = Run({"convert", input, "-o", out, "--auto-orient"});
    ASSERT_EQ(run.status, 0) << run.err;
    written.push_back(out);
    EXPECT_EQ(Python(kMeanDifference, std::string(input) + " " + out + " upright"), "0.00");
    EXPECT_EQ(Shell("exiftool -n -s3 -Orientation " + out), "1");
  }
  ExpectPngcheckClean(written);
}

// The corpus's Canon file, its orientation set to 6 in place by exiftool: turned upright, the
// maker note keeps every tag and exiftool finds nothing to warn about.
TEST_F(ForeignMetadata, AutoOrientKeepsTheMakerNote) {
  Copy(vxtest::Sample("jpeg/pillow/flower.jpg"), "canon.jpg");
  ASSERT_EQ(Shell("exiftool -q -overwrite_original -n -Orientation=6 canon.jpg"), "");
  const std::string canonTags = Shell("exiftool -a -G1 -s canon.jpg | grep -c '^\\[Canon\\]'");
  ASSERT_GT(std::stoi(canonTags), 50);
  for (const char* out : {"canon_up.jpg", "canon_up.png"}) {
    SCOPED_TRACE(out);
    const CommandRun run = Run({"convert", "canon.jpg", "-o", out, "--auto-orient"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Shell(std::string("exiftool -a -G1 -s ") + out + " | grep -c '^\\[Canon\\]'"),
              canonTags);
    EXPECT_EQ(Shell(std::string("exiftool -validate -warning -a -s3 ") + out), "OK");
    EXPECT_EQ(Shell(std::string("exiftool -n -s3 -Orientation ") + out), "1");
  }
  ExpectPngcheckClean({"canon_up.png"});
}

// A resolution that EXIF alone states reaches pHYs, JFIF and BMP.
TEST_F(ForeignMetadata, ExifOnlyResolutionIsCarried) {
  const struct {
    const char* output;
    const char* command;
    const char* expected;
  } rows[] = {
      {"r.png", "exiftool -s3 -PixelsPerUnitX -PixelsPerUnitY -PixelUnits r.png",
       "11811\n11811\nmeters"},
      {"r.jpg", "exiftool -s3 -JFIF:XResolution -JFIF:YResolution -JFIF:ResolutionUnit r.jpg",
       "300\n300\ninches"},
      {"r.bmp",
       "/usr/bin/python3 -c \"from PIL import Image; print([round(v) for v in "
       "Image.open('r.bmp').info['dpi']])\"",
       "[300, 300]"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.output);
    const CommandRun run = Run({"convert", "cam.jpg", "-o", r.output});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Shell(r.command), r.expected);
  }
  ExpectPngcheckClean({"r.png"});
  // Where JFIF and EXIF disagree (the corpus's Canon file: 72 and 180), EXIF holds.
  Copy(vxtest::Sample("jpeg/pillow/flower.jpg"), "canon.jpg");
  const CommandRun info = Run({"info", "--json", "canon.jpg"});
  EXPECT_NE(info.out.find("\"dpi\":[180,180]"), std::string::npos) << info.out;
  EXPECT_EQ(Shell("exiftool -s3 -JFIF:XResolution -IFD0:XResolution canon.jpg"), "72\n180");
}

// PNG text and colour chunks survive PNG -> PNG; into JPEG the comment alone goes.
TEST_F(ForeignMetadata, TextAndColourChunksSurvive) {
  const CommandRun run = Run({"convert", "text.png", "-o", "t2.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string fields = " -s3 -Title -Author -Copyright -Comment -Gamma -SRGBRendering ";
  EXPECT_EQ(Shell("exiftool" + fields + "t2.png"), Shell("exiftool" + fields + "text.png"));
  ASSERT_EQ(Run({"convert", "text.png", "-o", "t3.jpg"}).status, 0);
  EXPECT_EQ(Shell("exiftool -s3 -Comment t3.jpg"), "A comment é");
  ExpectPngcheckClean({"t2.png"});
}

// Colour through the profile: a SWOP CMYK JPEG within a mean of 6 levels of Little CMS's own
// sRGB rendering (through Pillow), as plain inversion is not; an Adobe RGB PNG with --to-srgb
// converted alike and written without a profile.
TEST_F(ForeignMetadata, ColourThroughTheProfile) {
  ASSERT_EQ(Run({"convert", "swop.jpg", "-o", "swop.png"}).status, 0);
  ASSERT_EQ(Run({"convert", "swop.jpg", "-o", "plain.png", "--plain-cmyk"}).status, 0);
  const double through = std::stod(Python(kMeanDifference, "swop.jpg swop.png profile"));
  const double plain = std::stod(Python(kMeanDifference, "swop.jpg plain.png profile"));
  EXPECT_LT(through, 6.0);
  EXPECT_GT(plain, 6.0) << "the test would not see a missing conversion";
  EXPECT_EQ(Shell("exiftool -s3 -ProfileDescription swop.png"), "") << "untagged sRGB";
  ASSERT_EQ(Run({"convert", "adobe.png", "-o", "srgb.png", "--to-srgb"}).status, 0);
  ASSERT_EQ(Run({"convert", "adobe.png", "-o", "kept.png"}).status, 0);
  EXPECT_LT(std::stod(Python(kMeanDifference, "adobe.png srgb.png profile")), 1.0);
  EXPECT_GT(std::stod(Python(kMeanDifference, "adobe.png kept.png profile")), 1.0);
  EXPECT_EQ(Shell("exiftool -s3 -ICC_Profile:ProfileDescription srgb.png"), "");
  EXPECT_NE(Shell("exiftool -s3 -ICC_Profile:ProfileDescription kept.png"), "");
  EXPECT_EQ(Run({"convert", "swop.jpg", "-o", "x.png", "--to-srgb", "--plain-cmyk"}).status, 2);
  ExpectPngcheckClean({"swop.png", "plain.png", "srgb.png", "kept.png"});
}

}  // namespace

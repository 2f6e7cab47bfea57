// The PNG and JPEG metadata containers: what the writers store the readers find byte for byte
// (a small and a 100 KB profile, EXIF, XMP, resolution), Pillow sees the same, nothing is
// written for an empty record, and broken ICC chains read as absent.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

// clang-format off
// The codecs' headers first: lcms2.h defines TRUE and FALSE, which the runtime's header names.
#include "tests/metadata/codec_files.h"
#include "tests/core/metadata/exif_maker.h"
#include "tests/core/metadata/icc_maker.h"
#include "tests/metadata/metadata_cases.h"
// clang-format on
#include "tests/support/test_support.h"

namespace {

using vx::Bytes;

void ExpectSame(const vx::ImageMetadata& got, const vx::ImageMetadata& want) {
  EXPECT_EQ(got.iccProfile, want.iccProfile);
  EXPECT_EQ(got.exif, want.exif);
  EXPECT_EQ(got.xmp, want.xmp);
  EXPECT_EQ(got.resolution, want.resolution);
}

TEST(CodecMetadataCase, PngAndJpegKeepEveryBlock) {
  const struct {
    const char* name;
    Bytes (*write)(const vx::ImageMetadata&);
    vxtest::CodecRead (*read)(const Bytes&);
  } codecs[] = {
      {"png", [](const vx::ImageMetadata& m) { return vxtest::WritePng(&m); }, vxtest::ReadPng},
      {"jpeg", [](const vx::ImageMetadata& m) { return vxtest::WriteJpeg(&m); }, vxtest::ReadJpeg},
  };
  for (const auto& codec : codecs) {
    for (const vxtest::MetadataCase& c : vxtest::MetadataCases()) {
      SCOPED_TRACE(testing::Message() << codec.name << ": " << c.name);
      const Bytes file = codec.write(c.metadata);
      ASSERT_FALSE(file.empty());
      const vxtest::CodecRead r = codec.read(file);
      ASSERT_TRUE(r.ok);
      ExpectSame(r.metadata, c.metadata);
      EXPECT_EQ(r.facts.bitsPerChannel, 8);
      EXPECT_FALSE(r.facts.interlaced);
    }
  }
  EXPECT_GT(vxtest::MetadataCases()[1].metadata.iccProfile.size(), 100000u);
}

TEST(CodecMetadataCase, EmptyRecordWritesNothing) {
  const vx::ImageMetadata none;
  EXPECT_EQ(vxtest::WritePng(&none), vxtest::WritePng(nullptr));
  EXPECT_EQ(vxtest::WriteJpeg(&none), vxtest::WriteJpeg(nullptr));
  const vxtest::CodecRead png = vxtest::ReadPng(vxtest::WritePng(&none));
  ASSERT_TRUE(png.ok);
  EXPECT_TRUE(png.metadata.Empty());
  const vxtest::CodecRead jpeg = vxtest::ReadJpeg(vxtest::WriteJpeg(&none));
  ASSERT_TRUE(jpeg.ok);
  EXPECT_TRUE(jpeg.metadata.Empty());
}

// A profile goes only with samples of its colour space: an RGB profile on grey JPEG rows is left
// out, as libpng leaves a grey profile off RGB rows; a grey profile goes with grey rows.
TEST(CodecMetadataCase, AProfileGoesOnlyWithItsColourSpace) {
  vx::ImageMetadata rgb;
  rgb.iccProfile = vxtest::MakeIccProfile("RGB", 0);
  vx::ImageMetadata grey;
  grey.iccProfile = vxtest::MakeGreyIccProfile("Grey");
  const struct {
    const char* name;
    Bytes file;
    const Bytes* kept;
  } rows[] = {
      {"rgb profile, rgb jpeg", vxtest::WriteJpeg(&rgb), &rgb.iccProfile},
      {"rgb profile, grey jpeg", vxtest::WriteJpeg(&rgb, true), nullptr},
      {"grey profile, grey jpeg", vxtest::WriteJpeg(&grey, true), &grey.iccProfile},
      {"grey profile, rgb jpeg", vxtest::WriteJpeg(&grey), nullptr},
      {"grey profile, rgba png", vxtest::WritePng(&grey), nullptr},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const vxtest::CodecRead got =
        std::string(r.name).ends_with("png") ? vxtest::ReadPng(r.file) : vxtest::ReadJpeg(r.file);
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.metadata.iccProfile, r.kept != nullptr ? *r.kept : Bytes{});
  }
}

// Pillow reads the profile, the EXIF orientation and the resolution from both files.
TEST(CodecMetadataCase, PillowSeesTheBlocks) {
  const std::string python = vxtest::PillowPython();
  if (python.empty()) GTEST_SKIP() << "no Pillow";
  vxtest::TempDir dir;
  const vx::ImageMetadata m = vxtest::MetadataCases()[1].metadata;
  vxtest::WriteFileBytes(dir / "m.png", vxtest::WritePng(&m));
  vxtest::WriteFileBytes(dir / "m.jpg", vxtest::WriteJpeg(&m));
  vxtest::WriteFileBytes(dir / "m.icc", m.iccProfile);
  const auto script = dir / "look.py";
  std::ofstream(script) << "import sys\nfrom PIL import Image\n"
                           "icc = open(sys.argv[1] + '/m.icc', 'rb').read()\n"
                           "for name in ('m.png', 'm.jpg'):\n"
                           "    im = Image.open(sys.argv[1] + '/' + name)\n"
                           "    dpi = im.info.get('dpi')\n"
                           "    print(name, im.info.get('icc_profile') == icc, "
                           "im.getexif().get(0x0112), tuple(round(v) for v in dpi))\n";
  std::string out;
  ASSERT_EQ(vxtest::RunCommand(python + " " + script.string() + " " + dir.path().string(), &out),
            0);
  EXPECT_EQ(out, "m.png True 8 (300, 150)\nm.jpg True 8 (300, 150)\n");
}

TEST(CodecMetadataCase, BrokenIccChainsAreAbsent) {
  const Bytes profile = vxtest::MakeIccProfile("Chain", 17000);
  const size_t third = profile.size() / 3;
  const Bytes a(profile.begin(), profile.begin() + third);
  const Bytes b(profile.begin() + third, profile.begin() + 2 * third);
  const Bytes c(profile.begin() + 2 * third, profile.end());
  const struct {
    const char* name;
    std::vector<vxtest::IccPiece> pieces;
    bool present;
  } rows[] = {
      {"in order", {{1, 3, a}, {2, 3, b}, {3, 3, c}}, true},
      {"out of order", {{3, 3, c}, {1, 3, a}, {2, 3, b}}, true},
      {"gap", {{1, 3, a}, {3, 3, c}}, false},
      {"twice", {{1, 3, a}, {2, 3, b}, {2, 3, b}, {3, 3, c}}, false},
      {"counts disagree", {{1, 3, a}, {2, 2, b}, {3, 3, c}}, false},
      {"sequence zero", {{0, 3, a}, {2, 3, b}, {3, 3, c}}, false},
      {"beyond the count", {{1, 2, a}, {2, 2, b}, {3, 2, c}}, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const vxtest::CodecRead got = vxtest::ReadJpeg(vxtest::WriteJpegWithPieces(r.pieces));
    ASSERT_TRUE(got.ok) << "a broken chain never fails the file";
    EXPECT_EQ(got.metadata.iccProfile, r.present ? profile : Bytes{});
  }
}

}  // namespace

// What TiffReader finds beside the pixels, against what exiftool and libtiff's tools read from
// the same files: the profile, XMP, IPTC, the resolution in either unit, the EXIF block it
// builds from the page's EXIF and GPS directories and tags, the orientation, and the pages.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/errors.h"
#include "core/metadata/exif_block.h"
#include "core/metadata/iptc_block.h"
#include "tests/modules/tiff/support/tiff_files.h"
#include "tiff/codec/tiff_reader.h"

namespace {

namespace fs = std::filesystem;
using vxtest::Bytes;

// Each test gets its own folder with the source pictures, and commands name files relative to it.
// Members are destroyed in reverse order, so the reader goes before the folder that holds its
// file.
class TiffMetadata : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so no source is made and the test body does not run on a
    // machine without the tools.
    if (!vxtest::HaveTiffTools())
      GTEST_SKIP() << "ImageMagick, libtiff-tools, exiftool or Pillow missing";
    // A fatal failure here also keeps the body from running, so a test can take rgb.png and the
    // other sources as given.
    ASSERT_TRUE(vxtest::MakeTiffSources(dir_.path()));
  }
  // The commands are chains joined by &&, so one false result covers a failure in any step.
  // Callers assert on it before they read the file.
  bool Make(const std::string& command) { return vxtest::Shell(dir_.path(), command); }
  // Opens the file with a fresh reader, which the test keeps.
  vx::TiffReader& Open(const std::string& name) {
    // The new reader replaces the one of the last call, so a reference that an earlier Open
    // returned is dead after this line. A test must finish with one file before it opens the next.
    reader_ = std::make_unique<vx::TiffReader>();
    reader_->Open(vxtest::Wide(dir_ / name).c_str());
    return *reader_;
  }
  // Takes one tag's raw bytes out of the file as exiftool sees them. The shell writes them to a
  // file such as m.tif.XMP, as they are binary. The check is EXPECT because ASSERT needs a
  // function that returns void, so a failed command is recorded and the read still follows.
  Bytes Extracted(const std::string& tag, const std::string& name) {
    const fs::path out = dir_ / (name + "." + tag);
    EXPECT_TRUE(Make("exiftool -b -" + tag + " " + name + " > '" + out.string() + "'"));
    return vxtest::ReadFileBytes(out);
  }

  vxtest::TempDir dir_;
  std::unique_ptr<vx::TiffReader> reader_;
};

// The tags exiftool shows of the EXIF data, the same whether it reads the TIFF file or the block
// the reader built from it.
const char* const kExifTags =
    "-Make -Model -Artist -Orientation -XResolution -ResolutionUnit -ExposureTime "
    "-DateTimeOriginal -FNumber -UserComment -GPSLatitude -GPSLatitudeRef -GPSAltitude "
    "-InteropIndex";

TEST_F(TiffMetadata, TheProfileXmpAndIptcAreTheFilesOwnBytes) {
  // The profile is made outside the TIFF and kept as srgb.icc, so the expected bytes do not depend
  // on any TIFF tool reading them back.
  const std::string icc =
      "import sys; from PIL import ImageCms; "
      "open('srgb.icc', "
      "'wb').write(ImageCms.ImageCmsProfile(ImageCms.createProfile('sRGB')).tobytes())";
  ASSERT_TRUE(Make(vxtest::PillowPython() + " -c \"" + icc + "\""));
  ASSERT_TRUE(
      Make("convert rgb.png -profile srgb.icc -compress lzw m.tif && "
           "exiftool -q -overwrite_original -XMP-dc:Title=TiffTitle "
           "-IPTC:Keywords=alpine m.tif"));
  vx::TiffReader& reader = Open("m.tif");
  // The metadata is taken first and iptc() is asked afterwards, so this test also needs the tag's
  // bytes to stay in the reader after the take.
  vx::ImageMetadata m = reader.TakeMetadata();
  EXPECT_EQ(m.iccProfile, vxtest::ReadFileBytes(dir_ / "srgb.icc"));
  EXPECT_EQ(m.xmp, Extracted("XMP", "m.tif"));
  // Two empty results would be equal too. Finding the title shows that there was XMP to compare,
  // and the check that iptc() is not empty does the same for IPTC.
  EXPECT_NE(std::string(m.xmp.begin(), m.xmp.end()).find("TiffTitle"), std::string::npos);
  EXPECT_EQ(reader.iptc(), Extracted("IPTC-NAA", "m.tif"));
  EXPECT_FALSE(reader.iptc().empty());
}

// ImageMagick writes a quarter of the record into the IPTC tag where libtiff holds it as bytes,
// and the whole into its Photoshop resources, which the reader then takes.
TEST_F(TiffMetadata, AnIptcTagImageMagickCutGivesWayToThePhotoshopResources) {
  // exiftool puts the record into a JPEG, and ImageMagick carries it over into the TIFF. That way
  // ImageMagick itself writes both the IPTC tag and the Photoshop resources.
  ASSERT_TRUE(
      Make("convert rgb.png q.jpg && exiftool -q -overwrite_original -IPTC:Keywords=alpine "
           "-IPTC:Keywords=glacier '-IPTC:Caption-Abstract=A long caption' q.jpg && "
           "convert q.jpg q.tif"));
  vx::TiffReader& reader = Open("q.tif");
  const Bytes tag = Extracted("IPTC-NAA", "q.tif");
  // iptc() gives the tag just as the file holds it, cut or not. The record the reader settles on
  // comes from TakeMetadata below, so the two may differ here.
  EXPECT_EQ(reader.iptc(), tag);
  const Bytes iptc = reader.TakeMetadata().iptc;
  EXPECT_TRUE(vx::IptcReadable(iptc));
  const std::string text(iptc.begin(), iptc.end());
  // A record cut short would lose datasets from its end, so all three texts are looked for, the
  // long caption among them.
  for (const char* said : {"alpine", "glacier", "A long caption"})
    EXPECT_NE(text.find(said), std::string::npos) << said;
  EXPECT_GE(iptc.size(), tag.size());
}

TEST_F(TiffMetadata, ResolutionInEitherUnitAndAnAspectRatioAlone) {
  const struct {
    const char* name;
    const char* make;
    // In pixels per metre, rounded to whole numbers: 300 per inch is 300 / 0.0254 = 11811.02, so
    // 11811, and 150 is 5905.51, so 5906. 40 per centimetre is 40 * 100 = 4000. Tag 296 set to 1
    // means no absolute unit, which leaves only a ratio, and unsetting 282 removes the horizontal
    // resolution. Both rows expect the default, empty value.
    vx::Resolution expected;
  } rows[] = {
      {"300 by 150 per inch",
       "convert rgb.png -density 300x150 -units PixelsPerInch r.tif",
       {11811, 5906}},
      {"40 per centimetre",
       "convert rgb.png -density 40 -units PixelsPerCentimeter r.tif",
       {4000, 4000}},
      {"no unit", "convert rgb.png -density 72 r.tif && tiffset -s 296 1 r.tif", {}},
      {"none stated", "convert rgb.png -compress lzw r.tif && tiffset -u 282 r.tif", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // All rows write the same name. Without the removal, a command that wrote nothing would leave
    // the previous row's file to be read in its place.
    fs::remove(dir_ / "r.tif");
    ASSERT_TRUE(Make(row.make));
    EXPECT_EQ(Open("r.tif").TakeMetadata().resolution, row.expected);
  }
}

TEST_F(TiffMetadata, TheExifBlockHoldsThePagesExifGpsAndDescriptiveTags) {
  // The # after Orientation makes exiftool take 6 as the raw number and not as a description. The
  // tags land in the main, EXIF, GPS and interoperability directories, so the block has to gather
  // from all of them.
  ASSERT_TRUE(
      Make("convert rgb.png -density 300 -units PixelsPerInch -compress lzw e.tif && "
           "exiftool -q -overwrite_original -Make=Acme -Model=Scanner9 -Artist=Someone "
           "-Orientation#=6 -ExposureTime=1/125 -FNumber=5.6 "
           "'-DateTimeOriginal=2024:05:06 07:08:09' -UserComment=hello "
           "-GPSLatitude=47.5 -GPSLatitudeRef=N -GPSAltitude=512 "
           "-InteropIndex=R98 e.tif"));
  vx::TiffReader& reader = Open("e.tif");
  const Bytes block = reader.TakeMetadata().exif;
  ASSERT_FALSE(block.empty());
  EXPECT_TRUE(vx::ExifBlockReadable(block));
  EXPECT_EQ(vx::ExifOrientation(block), 6);
  vxtest::WriteFileBytes(dir_ / "block.exif", block);
  // The same command reads the TIFF file and the bare block, and -n prints plain numbers, so the
  // two outputs can be compared as text. An exposure of 1/125 shows as 0.008 in both.
  const std::string fromFile = vxtest::Printed("cd '" + dir_.path().string() +
                                               "' && exiftool -s -n " + kExifTags + " e.tif");
  const std::string fromBlock = vxtest::Printed("cd '" + dir_.path().string() +
                                                "' && exiftool -s -n " + kExifTags + " block.exif");
  EXPECT_EQ(fromBlock, fromFile);
  // Equal outputs could both lack a tag, so each value is also looked for by itself.
  for (const char* value : {"Acme", "Scanner9", "Someone", "0.008", "5.6", "hello", "47.5", "512",
                            "R98", "2024:05:06 07:08:09"}) {
    EXPECT_NE(fromBlock.find(value), std::string::npos) << value << " in\n" << fromBlock;
  }
  // The block is in the file's byte order.
  ASSERT_TRUE(
      Make("tiffcp -B e.tif big.tif && exiftool -q -overwrite_original -Make=Acme "
           "-ExposureTime=1/125 big.tif"));
  const Bytes big = Open("big.tif").TakeMetadata().exif;
  ASSERT_GE(big.size(), 2u);
  // MM is the TIFF mark for big-endian, which tiffcp -B asked for. The comparison below shows that
  // the values are in that order too and not just the mark.
  EXPECT_EQ(std::string(big.begin(), big.begin() + 2), "MM");
  vxtest::WriteFileBytes(dir_ / "big.exif", big);
  EXPECT_EQ(vxtest::Printed("cd '" + dir_.path().string() +
                            "' && exiftool -s -n -Make -ExposureTime big.exif"),
            vxtest::Printed("cd '" + dir_.path().string() +
                            "' && exiftool -s -n -Make -ExposureTime big.tif"));
}

// A block is built to fit one JPEG segment: the largest entry is left out until it fits, and
// the rest stays.
TEST_F(TiffMetadata, AnExifBlockTooLargeForASegmentLosesItsLargestEntry) {
  // 70000 bytes of comment alone exceed the 65000 the block may have, so the block can only fit
  // without this entry.
  const std::string comment(70000, 'c');
  ASSERT_TRUE(
      Make("convert rgb.png -compress lzw big.tif && exiftool -q -overwrite_original "
           "-Make=Acme -ExposureTime=1/125 -UserComment=" +
           comment + " big.tif"));
  // Shows that the file itself holds the comment, so its absence from the block further down comes
  // from building the block.
  ASSERT_NE(vxtest::Printed("cd '" + dir_.path().string() +
                            "' && exiftool -s -s -s -UserComment big.tif"),
            "");
  const Bytes block = Open("big.tif").TakeMetadata().exif;
  EXPECT_LE(block.size(), 65000u);
  EXPECT_TRUE(vx::ExifBlockReadable(block));
  vxtest::WriteFileBytes(dir_ / "big.exif", block);
  // exiftool prints no line for a tag it does not find, so the exact text proves both that
  // UserComment is gone and that the two small entries stayed.
  EXPECT_EQ(vxtest::Printed("cd '" + dir_.path().string() +
                            "' && exiftool -s -n -Make -ExposureTime -UserComment big.exif"),
            "Make                            : Acme\nExposureTime                    : 0.008");
}

// Tag 274 is the orientation. The value 1 means upright, which is also what a missing tag means,
// so it makes no block, while 2 (mirrored) and 8 (a quarter turn) must be stated.
TEST_F(TiffMetadata, TheOrientationTagAloneMakesABlockThatSaysIt) {
  const struct {
    const char* name;
    const char* make;
    int orientation;  // 0: no block at all
  } rows[] = {
      {"8 without EXIF", "convert rgb.png o.tif && tiffset -s 274 8 o.tif", 8},
      {"2 without EXIF", "convert rgb.png o.tif && tiffset -s 274 2 o.tif", 2},
      {"1 without EXIF", "convert rgb.png o.tif && tiffset -s 274 1 o.tif", 0},
      {"none and no EXIF", "convert rgb.png o.tif && tiffset -u 274 o.tif", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove(dir_ / "o.tif");
    ASSERT_TRUE(Make(row.make));
    vx::TiffReader& reader = Open("o.tif");
    const Bytes block = reader.TakeMetadata().exif;
    if (row.orientation == 0) {
      EXPECT_TRUE(block.empty());
      continue;
    }
    EXPECT_TRUE(vx::ExifBlockReadable(block));
    EXPECT_EQ(vx::ExifOrientation(block), row.orientation);
    // The pixels stay as stored, as ImageMagick reads them (Pillow turns some itself): the host
    // turns them.
    Bytes pixels(static_cast<size_t>(reader.width()) * reader.height() * 4);
    reader.ReadImage(pixels.data());
    int w = 0, h = 0;
    // Only the bytes are compared. A reader that applied the orientation would deliver the same
    // number of bytes in another order and fail here.
    EXPECT_EQ(pixels, vxtest::MagickPixels(dir_ / "o.tif", &w, &h));
  }
}

TEST_F(TiffMetadata, AThreePageFileGivesItsFirstPageAndCountsThree) {
  // The three pages differ in kind (RGB, grey, RGBA), so pixels taken from a later page would not
  // match the first.
  ASSERT_TRUE(Make("convert rgb.png gray.png rgba.png -compress lzw multi.tif"));
  // libtiff's own count comes first, so a wrong pageCount() cannot be blamed on a file that was
  // written with fewer pages.
  ASSERT_EQ(vxtest::Printed("tiffinfo '" + (dir_ / "multi.tif").string() +
                            "' | grep -c 'TIFF Directory'"),
            "3");
  vx::TiffReader& reader = Open("multi.tif");
  EXPECT_EQ(reader.pageCount(), 3);
  Bytes pixels(static_cast<size_t>(reader.width()) * reader.height() * 4);
  reader.ReadImage(pixels.data());
  int w = 0, h = 0;
  EXPECT_EQ(pixels, vxtest::PillowPixels(dir_ / "multi.tif", &w, &h));
  ASSERT_TRUE(Make("convert rgb.png one.tif"));
  // This call destroys the reader of multi.tif, so the reference above must not be used after it.
  // A single page counts as 1, not 0.
  EXPECT_EQ(Open("one.tif").pageCount(), 1);
}

}  // namespace

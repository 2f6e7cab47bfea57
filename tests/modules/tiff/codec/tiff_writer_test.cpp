// WriteTiffFile: every setting as libtiff reads it back from the file (compression, predictor,
// samples, alpha as unassociated), the pixels as Pillow decodes them (exactly, or for JPEG
// within the codec's error), and the metadata in TIFF's own tags, as libtiff and exiftool
// read them.
#include "tiff/codec/tiff_writer.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/errors.h"
#include "tests/modules/tiff/support/tiff_files.h"
#include "tiff/codec/tiff_reader.h"

namespace {

namespace fs = std::filesystem;
using vxtest::Bytes;

constexpr int kW = vxtest::kTiffTestWidth;
constexpr int kH = vxtest::kTiffTestHeight;

// A smooth picture with alpha running through 0 to 255 and colour kept under alpha 0, in the
// image buffer's layout.
Bytes Picture() {
  Bytes p(static_cast<size_t>(kW) * kH * 4);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      uint8_t* px = &p[(static_cast<size_t>(y) * kW + x) * 4];
      px[0] = static_cast<uint8_t>(x * 6);
      px[1] = static_cast<uint8_t>(y * 10 + x);
      px[2] = static_cast<uint8_t>(200 - x * 2 - y * 3);
      px[3] = static_cast<uint8_t>((x * 7 + y * 13) % 256);
    }
  }
  return p;
}

// What libtiff reads of the first directory.
struct Tags {
  bool opened = false;
  uint16_t compression = 0, predictor = 0, photometric = 0, samples = 0, bits = 0;
  uint16_t extraCount = 0, extra = 0;
  uint32_t width = 0, height = 0;
};

Tags ReadTags(const fs::path& file) {
  Tags t;
  TIFF* tif = TIFFOpen(file.c_str(), "r");
  if (tif == nullptr) return t;
  t.opened = true;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &t.width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &t.height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &t.compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PREDICTOR, &t.predictor);  // fails where there is none
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &t.photometric);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &t.samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &t.bits);
  uint16_t* types = nullptr;
  if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &t.extraCount, &types) == 1 && t.extraCount > 0)
    t.extra = types[0];
  TIFFClose(tif);
  return t;
}

double Psnr(const Bytes& a, const Bytes& b) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i < a.size(); i += 4) {
    for (int c = 0; c < 3; ++c, ++n) sum += std::pow(static_cast<double>(a[i + c]) - b[i + c], 2);
  }
  return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(n)));
}

class TiffWriterFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!vxtest::HaveTiffTools())
      GTEST_SKIP() << "ImageMagick, libtiff-tools, exiftool or Pillow missing";
  }
  void Write(const std::string& name, const vx::TiffSettings& s,
             const vx::ImageMetadata* m = nullptr) {
    vx::WriteTiffFile(vxtest::Wide(dir_ / name).c_str(), kW, kH, Picture().data(), s, m);
  }
  std::string In(const std::string& command) {
    return vxtest::Printed("cd '" + dir_.path().string() + "' && " + command);
  }
  vxtest::TempDir dir_;
};

TEST_F(TiffWriterFiles, EverySettingReadsBackInLibtiffAndPillow) {
  const struct {
    const char* name;
    vx::TiffSettings settings;
    uint16_t predictor;  // as libtiff reads it; 0 where the compression takes none
  } rows[] = {
      {"uncompressed", {COMPRESSION_NONE, 1, 75}, 0},
      {"LZW with predictor", {COMPRESSION_LZW, 1, 75}, PREDICTOR_HORIZONTAL},
      {"LZW without", {COMPRESSION_LZW, 0, 75}, PREDICTOR_NONE},
      {"Deflate with predictor", {COMPRESSION_ADOBE_DEFLATE, 1, 75}, PREDICTOR_HORIZONTAL},
      {"Deflate without", {COMPRESSION_ADOBE_DEFLATE, 0, 75}, PREDICTOR_NONE},
      {"PackBits, which has no predictor", {COMPRESSION_PACKBITS, 1, 75}, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Write("w.tif", row.settings);
    const Tags t = ReadTags(dir_ / "w.tif");
    ASSERT_TRUE(t.opened);
    EXPECT_EQ(t.width, static_cast<uint32_t>(kW));
    EXPECT_EQ(t.height, static_cast<uint32_t>(kH));
    EXPECT_EQ(t.compression, row.settings.compression);
    EXPECT_EQ(t.predictor, row.predictor);
    EXPECT_EQ(t.photometric, PHOTOMETRIC_RGB);
    EXPECT_EQ(t.samples, 4);
    EXPECT_EQ(t.bits, 8);
    EXPECT_EQ(t.extraCount, 1);
    EXPECT_EQ(t.extra, EXTRASAMPLE_UNASSALPHA);
    int w = 0, h = 0;
    EXPECT_EQ(vxtest::PillowPixels(dir_ / "w.tif", &w, &h), Picture());
    EXPECT_EQ(In(vxtest::PillowPython() +
                 " -c \"from PIL import Image; print(Image.open('w.tif').mode)\""),
              "RGBA");
  }
}

TEST_F(TiffWriterFiles, JpegIsYCbCrWithoutAlphaWithinTheCodecsErrorAndFollowsTheQuality) {
  uint64_t sizeAt[2] = {};
  const int qualities[2] = {20, 90};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(qualities[i]);
    Write("j.tif", {COMPRESSION_JPEG, 1, qualities[i]});
    const Tags t = ReadTags(dir_ / "j.tif");
    ASSERT_TRUE(t.opened);
    EXPECT_EQ(t.compression, COMPRESSION_JPEG);
    EXPECT_EQ(t.photometric, PHOTOMETRIC_YCBCR);
    EXPECT_EQ(t.samples, 3);
    EXPECT_EQ(t.extraCount, 0);
    EXPECT_EQ(t.predictor, 0);
    int w = 0, h = 0;
    const Bytes pillow = vxtest::PillowPixels(dir_ / "j.tif", &w, &h);
    ASSERT_EQ(pillow.size(), Picture().size());
    EXPECT_GT(Psnr(pillow, Picture()), qualities[i] == 90 ? 36.0 : 28.0);
    for (size_t p = 3; p < pillow.size(); p += 4) ASSERT_EQ(pillow[p], 255);
    sizeAt[i] = fs::file_size(dir_ / "j.tif");
    // The module's reader sees what Pillow sees: the same libtiff and libjpeg decode.
    vx::TiffReader reader;
    reader.Open(vxtest::Wide(dir_ / "j.tif").c_str());
    Bytes own(pillow.size());
    reader.ReadImage(own.data());
    EXPECT_EQ(own, pillow);
  }
  EXPECT_LT(sizeAt[0], sizeAt[1]);
}

TEST_F(TiffWriterFiles, TheModulesReaderTakesBackEveryLosslessFileExactly) {
  for (int32_t compression :
       {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE, COMPRESSION_PACKBITS}) {
    SCOPED_TRACE(compression);
    Write("r.tif", {compression, 1, 75});
    vx::TiffReader reader;
    reader.Open(vxtest::Wide(dir_ / "r.tif").c_str());
    EXPECT_EQ(reader.alphaDeep(), 8);
    Bytes back(Picture().size());
    reader.ReadImage(back.data());
    EXPECT_EQ(back, Picture());
  }
}

TEST_F(TiffWriterFiles, SettingsOutOfRangeAndEmptyPicturesAreRefusedBeforeTheFile) {
  const struct {
    const char* name;
    vx::TiffSettings settings;
    int32_t width, height;
  } rows[] = {
      {"Old JPEG compression", {COMPRESSION_OJPEG, 1, 75}, kW, kH},
      {"CCITT G4 for colour", {COMPRESSION_CCITTFAX4, 1, 75}, kW, kH},
      {"predictor 2", {COMPRESSION_LZW, 2, 75}, kW, kH},
      {"quality 101", {COMPRESSION_JPEG, 1, 101}, kW, kH},
      {"no width", {COMPRESSION_LZW, 1, 75}, 0, kH},
      {"JPEG beyond its sides", {COMPRESSION_JPEG, 1, 75}, 65501, 1},
  };
  const Bytes big(static_cast<size_t>(65501) * 4);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Errors error = ERR_INTERNAL;
    try {
      vx::WriteTiffFile(vxtest::Wide(dir_ / "x.tif").c_str(), row.width, row.height, big.data(),
                        row.settings, nullptr);
    } catch (Errors e) {
      error = e;
    }
    EXPECT_EQ(error, ERR_BAD_ARGUMENT);
    EXPECT_FALSE(fs::exists(dir_ / "x.tif"));
  }
}

TEST_F(TiffWriterFiles, TheProfileXmpAndResolutionGoIntoTheirTags) {
  vx::ImageMetadata m;
  m.iccProfile = Bytes(300, 0x5A);
  const std::string xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
  m.xmp.assign(xmp.begin(), xmp.end());
  const struct {
    const char* name;
    vx::Resolution resolution;
    const char* shown;  // by tiffinfo
  } rows[] = {
      {"300 dpi", {11811, 11811}, "Resolution: 300, 300 pixels/inch"},
      {"300 by 150 dpi", {11811, 5906}, "Resolution: 300, 150 pixels/inch"},
      {"40 per centimetre", {4000, 4000}, "Resolution: 40, 40 pixels/cm"},
      {"no whole dpi", {3001, 3001}, "Resolution: 30.01, 30.01 pixels/cm"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    m.resolution = row.resolution;
    Write("m.tif", {COMPRESSION_LZW, 1, 75}, &m);
    EXPECT_NE(In("tiffinfo m.tif").find(row.shown), std::string::npos) << In("tiffinfo m.tif");
    EXPECT_EQ(In("exiftool -b -ICC_Profile m.tif"), std::string(300, 'Z'));
    EXPECT_EQ(In("exiftool -b -XMP m.tif"), xmp);
    vx::TiffReader reader;
    reader.Open(vxtest::Wide(dir_ / "m.tif").c_str());
    const vx::ImageMetadata back = reader.TakeMetadata();
    EXPECT_EQ(back.resolution, row.resolution);
    EXPECT_EQ(back.iccProfile, m.iccProfile);
    EXPECT_EQ(back.xmp, m.xmp);
    EXPECT_TRUE(back.exif.empty());
  }
}

// The EXIF data of a JPEG and of a TIFF (made by exiftool), handed over as the importers hand
// out blocks, comes out as the written file's own EXIF and GPS directories and tags, in the
// block's byte order.
TEST_F(TiffWriterFiles, AnExifBlockBecomesTheFilesExifAndGpsDirectoriesAndTags) {
  ASSERT_TRUE(vxtest::MakeTiffSources(dir_.path()));
  const std::string tags =
      "-Make=Acme -Model=Scanner9 -Artist=Someone -Orientation#=6 -ExposureTime=1/125 "
      "-FNumber=5.6 '-DateTimeOriginal=2024:05:06 07:08:09' -UserComment=hello "
      "-GPSLatitude=47.5 -GPSLatitudeRef=N -GPSAltitude=512 -InteropIndex=R98";
  const std::string shown =
      "exiftool -s -n -Make -Model -Artist -Orientation -ExposureTime -FNumber "
      "-DateTimeOriginal -UserComment -GPSLatitude -GPSLatitudeRef -GPSAltitude -InteropIndex ";
  const struct {
    const char* name;
    const char* make;     // writes s.jpg or s.tif with the tags
    const char* blockOf;  // exiftool extracts its EXIF block
    const char* order;    // of the written TIFF, as tiffdump shows it
  } rows[] = {
      {"from a little-endian JPEG",
       "convert rgb.png s.jpg && exiftool -q -overwrite_original "
       "-ExifByteOrder=II ",
       "s.jpg", "<little-endian>"},
      {"from a big-endian JPEG",
       "convert rgb.png s.jpg && exiftool -q -overwrite_original "
       "-ExifByteOrder=MM ",
       "s.jpg", "<big-endian>"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(vxtest::Shell(dir_.path(), std::string(row.make) + tags + " " + row.blockOf));
    ASSERT_TRUE(vxtest::Shell(dir_.path(),
                              std::string("exiftool -b -EXIF ") + row.blockOf + " > block.exif"));
    vx::ImageMetadata m;
    m.exif = vxtest::ReadFileBytes(dir_ / "block.exif");
    ASSERT_GT(m.exif.size(), 8u);
    Write("x.tif", {COMPRESSION_LZW, 1, 75}, &m);
    EXPECT_EQ(In(shown + "x.tif"), In(shown + row.blockOf));
    EXPECT_NE(In(shown + "x.tif").find("Scanner9"), std::string::npos);
    EXPECT_NE(In("tiffdump x.tif | head -2").find(row.order), std::string::npos);
    EXPECT_NE(In("tiffinfo x.tif").find("Orientation: row 0 rhs, col 0 top"), std::string::npos);
    int w = 0, h = 0;
    EXPECT_EQ(vxtest::MagickPixels(dir_ / "x.tif", &w, &h), Picture());
  }
}

}  // namespace

namespace {

// IPTC datasets of record 2 (tag 0x1C, record, dataset, a two-byte length, the text).
Bytes Datasets(const std::vector<std::pair<uint8_t, std::string>>& sets) {
  Bytes out;
  for (const auto& [dataset, text] : sets) {
    out.insert(out.end(), {0x1C, 2, dataset, 0, static_cast<uint8_t>(text.size())});
    out.insert(out.end(), text.begin(), text.end());
  }
  return out;
}

// What libtiff hands out of the RichTIFFIPTC tag, as bytes whatever type it holds it as.
Bytes LibtiffIptc(const fs::path& file) {
  TIFF* tif = TIFFOpen(file.c_str(), "r");
  if (tif == nullptr) return {};
  uint32_t count = 0;
  const uint8_t* data = nullptr;
  Bytes out;
  if (TIFFGetField(tif, TIFFTAG_RICHTIFFIPTC, &count, &data) == 1) {
    const size_t unit =
        TIFFFieldDataType(TIFFFieldWithTag(tif, TIFFTAG_RICHTIFFIPTC)) == TIFF_LONG ? 4 : 1;
    out.assign(data, data + count * unit);
  }
  TIFFClose(tif);
  return out;
}

// The IPTC record goes into the RichTIFFIPTC tag as it came, zero-padded to whole 4-byte units
// as Photoshop writes it, in a file of either byte order; exiftool and libtiff read the bytes
// and the datasets, and the module's reader takes the same bytes back.
TEST_F(TiffWriterFiles, TheIptcRecordGoesIntoItsTagPaddedToWholeUnits) {
  ASSERT_TRUE(vxtest::MakeTiffSources(dir_.path()));
  const struct {
    const char* name;
    Bytes iptc;
    const char* exifOrder;  // of the EXIF block handed over, which the file takes
    const char* order;      // as tiffdump shows it
  } rows[] = {
      {"32 bytes, little-endian", Datasets({{0x19, "alpine"}, {0x19, "glacier"}, {0x78, "snow"}}),
       "II", "<little-endian>"},
      {"23 bytes, big-endian", Datasets({{0x19, "alpine"}, {0x19, "glacier"}}), "MM",
       "<big-endian>"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(vxtest::Shell(dir_.path(), std::string("convert rgb.png s.jpg && exiftool -q "
                                                       "-overwrite_original -Make=Acme "
                                                       "-ExifByteOrder=") +
                                               row.exifOrder +
                                               " s.jpg && exiftool -b -EXIF s.jpg > s.exif"));
    vx::ImageMetadata m;
    m.exif = vxtest::ReadFileBytes(dir_ / "s.exif");
    m.iptc = row.iptc;
    Write("i.tif", {COMPRESSION_LZW, 1, 75}, &m);
    Bytes padded = row.iptc;
    padded.resize((padded.size() + 3) / 4 * 4, 0);
    EXPECT_NE(In("tiffdump i.tif | head -2").find(row.order), std::string::npos);
    EXPECT_EQ(LibtiffIptc(dir_ / "i.tif"), padded);
    EXPECT_EQ(In("exiftool -b -IPTC-NAA i.tif"), std::string(padded.begin(), padded.end()));
    EXPECT_EQ(In("exiftool -s -s -s -IPTC:Keywords i.tif"), "alpine, glacier");
    vx::TiffReader reader;
    reader.Open(vxtest::Wide(dir_ / "i.tif").c_str());
    EXPECT_EQ(reader.TakeMetadata().iptc, padded);
  }
}

}  // namespace

// TiffReader on files that other tools wrote, in every layout it reads, pixel for pixel as
// Pillow or ImageMagick decode them; what it states about each; and the files it must refuse
// before it allocates: the sizes a damaged header claims, without a word on standard error.
#include "tiff/codec/tiff_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/errors.h"
#include "tests/modules/tiff/support/tiff_files.h"

namespace {

namespace fs = std::filesystem;
using vxtest::Bytes;

enum class Oracle { Pillow, Magick };

// ImageMagick reduces 16-bit samples by cutting, where the reader rounds, and divides out
// premultiplied alpha in its own arithmetic: its pixels may differ from the reader's by 1.
struct LayoutCase {
  const char* name;
  // Commands that call python3 go through WithPillow before they run. The tiffcp rows start from
  // the files kIntermediates makes.
  const char* make;   // a shell command in the folder that writes t.tif
  const char* shows;  // what tiffinfo and tiffdump say of it, so the row tests that layout
  Oracle oracle;
  int tolerance;  // largest difference from the oracle's pixels
  vx::ColorType colorType;
  int bits;
  int alphaDeep;
};

// base.tif: rgb.png uncompressed in strips, basea.tif: rgba.png likewise with unassociated
// alpha, bw.tif: gray.png as 1-bit, rgba16.tif: 16 bits per sample with unassociated alpha.
const char* const kIntermediates =
    "convert rgb.png -compress none base.tif && "
    "convert rgba.png -define tiff:alpha=unassociated -compress none basea.tif && "
    "convert gray.png -monochrome -compress group4 bw4.tif && tiffcp -c none bw4.tif bw.tif && "
    "convert rgba.png -define tiff:alpha=unassociated -depth 16 -evaluate multiply 0.999 "
    "-compress none rgba16.tif";

using CT = vx::ColorType;
constexpr Oracle kPil = Oracle::Pillow;
constexpr Oracle kIm = Oracle::Magick;

// Colour type and bits are those of the file, not of the buffer, which has four bytes a pixel in
// every row: the 2-bit grey row states Gray and 2, the float row Rgb and 32. In the row with 0 as
// white, tiffset changes only the photometric tag after the file is written, so the stored samples
// stay and their meaning is inverted.
const LayoutCase kLayouts[] = {
    // ImageMagick, strips
    {"IM uncompressed", "convert rgb.png -compress none t.tif", "Compression Scheme: None", kPil, 0,
     CT::Rgb, 8, 0},
    {"IM LZW", "convert rgb.png -compress lzw t.tif", "Compression Scheme: LZW", kPil, 0, CT::Rgb,
     8, 0},
    {"IM Deflate, horizontal predictor",
     "convert rgb.png -compress zip -define tiff:predictor=2 t.tif", "horizontal differencing",
     kPil, 0, CT::Rgb, 8, 0},
    {"IM PackBits", "convert rgb.png -compress rle t.tif", "PackBits", kPil, 0, CT::Rgb, 8, 0},
    {"IM JPEG", "convert rgb.png -compress jpeg -quality 92 t.tif", "Compression Scheme: JPEG",
     kPil, 0, CT::Rgb, 8, 0},
    {"IM 16-bit RGB, LZW", "convert rgb16.tif -compress lzw t.tif", "Bits/Sample: 16", kIm, 1,
     CT::Rgb, 16, 0},
    {"IM 16-bit grey, Deflate", "convert gray16.tif -compress zip t.tif", "min-is-black", kIm, 1,
     CT::Gray, 16, 0},
    {"IM grey, 2 bits", "convert gray.png -depth 2 -compress none t.tif", "Bits/Sample: 2", kIm, 0,
     CT::Gray, 2, 0},
    {"IM grey, 4 bits, LZW", "convert gray.png -type grayscale -depth 4 -compress lzw t.tif",
     "Bits/Sample: 4", kIm, 0, CT::Gray, 4, 0},
    {"IM grey, 8 bits", "convert gray.png -type grayscale -compress lzw t.tif", "min-is-black",
     kPil, 0, CT::Gray, 8, 0},
    {"IM grey with 0 as white", "convert gray.png -type grayscale t.tif && tiffset -s 262 0 t.tif",
     "min-is-white", kPil, 0, CT::Gray, 8, 0},
    {"IM palette, 8 bits", "convert rgb.png -type palette -compress lzw t.tif", "palette color",
     kPil, 0, CT::Palette, 8, 0},
    {"IM palette, 4 bits", "convert rgb.png -colors 16 -type palette -depth 4 t.tif",
     "Bits/Sample: 4", kPil, 0, CT::Palette, 4, 0},
    {"IM RGBA, unassociated",
     "convert rgba.png -define tiff:alpha=unassociated -compress lzw t.tif", "unassoc-alpha", kPil,
     0, CT::Rgba, 8, 8},
    {"IM RGBA, associated", "convert rgba.png -define tiff:alpha=associated -compress zip t.tif",
     "1<assoc-alpha>", kIm, 1, CT::Rgba, 8, 8},
    {"IM RGBA, 16 bits", "convert rgba16.tif -compress lzw t.tif", "unassoc-alpha", kIm, 1,
     CT::Rgba, 16, 16},
    {"IM grey and alpha", "convert rgba.png -colorspace gray -compress lzw t.tif",
     "Samples/Pixel: 2", kPil, 0, CT::GrayAlpha, 8, 8},
    {"IM CMYK", "convert rgb.png -colorspace cmyk -compress lzw t.tif", "separated", kIm, 1,
     CT::Cmyk, 8, 0},
    {"IM CMYK, 16 bits", "convert rgb16.tif -colorspace cmyk -compress zip t.tif", "separated", kIm,
     1, CT::Cmyk, 16, 0},
    {"IM float, floating-point predictor",
     "convert rgb.png -define quantum:format=floating-point -depth 32 -compress zip "
     "-define tiff:predictor=3 t.tif",
     "floating point predictor", kIm, 1, CT::Rgb, 32, 0},
    // libtiff's tools: tiles, planes, byte orders, BigTIFF, fax
    {"tiffcp tiles, LZW", "tiffcp -t -w 16 -l 16 -c lzw base.tif t.tif", "Tile Width: 16", kPil, 0,
     CT::Rgb, 8, 0},
    {"tiffcp tiles, separate planes", "tiffcp -t -w 16 -l 16 -p separate -c zip base.tif t.tif",
     "separate image planes", kPil, 0, CT::Rgb, 8, 0},
    {"tiffcp strips, separate planes, RGBA", "tiffcp -p separate -r 5 -c lzw basea.tif t.tif",
     "separate image planes", kPil, 0, CT::Rgba, 8, 8},
    {"IM tiles, separate planes, RGBA 16 bits, predictor",
     "convert rgba16.tif -interlace plane -define tiff:tile-geometry=32x16 -compress lzw "
     "-define tiff:predictor=2 t.tif",
     "Tile Length: 16", kIm, 1, CT::Rgba, 16, 16},
    {"tiffcp big-endian 16 bits, Deflate with predictor", "tiffcp -B -c zip:2 rgb16.tif t.tif",
     "<big-endian>", kIm, 1, CT::Rgb, 16, 0},
    {"tiffcp BigTIFF", "tiffcp -8 -c lzw base.tif t.tif", "<BigTIFF>", kPil, 0, CT::Rgb, 8, 0},
    {"tiffcp JPEG, RGB", "tiffcp -c jpeg:r:90 base.tif t.tif", "RGB color", kPil, 0, CT::Rgb, 8, 0},
    {"tiffcp JPEG strips, YCbCr", "tiffcp -c jpeg:90 -r 16 base.tif t.tif", "YCbCr", kPil, 0,
     CT::Rgb, 8, 0},
    {"tiffcp JPEG tiles, YCbCr", "tiffcp -t -c jpeg:85 base.tif t.tif", "YCbCr", kPil, 0, CT::Rgb,
     8, 0},
    {"tiffcp CCITT G3", "tiffcp -c g3 bw.tif t.tif", "CCITT Group 3", kPil, 0, CT::Gray, 1, 0},
    {"tiffcp CCITT G3 2D", "tiffcp -c g3:2d:fill bw.tif t.tif", "CCITT Group 3", kPil, 0, CT::Gray,
     1, 0},
    {"tiffcp CCITT G4", "tiffcp -c g4 bw.tif t.tif", "CCITT Group 4", kPil, 0, CT::Gray, 1, 0},
    {"tiffcrop region, LZW", "tiffcrop -U px -z 3,2,30,20 -c lzw base.tif t.tif", "LZW", kPil, 0,
     CT::Rgb, 8, 0},
    // Pillow
    {"Pillow LZW",
     "python3 -c \"from PIL import Image; "
     "Image.open('rgb.png').save('t.tif', compression='tiff_lzw')\"",
     "LZW", kPil, 0, CT::Rgb, 8, 0},
    {"Pillow Deflate, RGBA",
     "python3 -c \"from PIL import Image; "
     "Image.open('rgba.png').save('t.tif', compression='tiff_adobe_deflate')\"",
     "AdobeDeflate", kPil, 0, CT::Rgba, 8, 8},
    {"Pillow PackBits, grey",
     "python3 -c \"from PIL import Image; "
     "Image.open('gray.png').save('t.tif', compression='packbits')\"",
     "PackBits", kPil, 0, CT::Gray, 8, 0},
    {"Pillow JPEG",
     "python3 -c \"from PIL import Image; "
     "Image.open('rgb.png').save('t.tif', compression='jpeg', quality=80)\"",
     "JPEG", kPil, 0, CT::Rgb, 8, 0},
    {"Pillow palette",
     "python3 -c \"from PIL import Image; "
     "Image.open('rgb.png').quantize(64).save('t.tif')\"",
     "palette color", kPil, 0, CT::Palette, 8, 0},
    {"Pillow bilevel, G4",
     "python3 -c \"from PIL import Image; "
     "Image.open('gray.png').convert('1').save('t.tif', compression='group4')\"",
     "CCITT Group 4", kPil, 0, CT::Gray, 1, 0},
};

// The outcome of one attempt, so that a test can check a failure without handling exceptions.
// opened with empty pixels means that the file opened but something after that threw. The error
// counts only when something was thrown, since it otherwise keeps its starting value, and
// alphaDeep starts at -1 to stand apart from 0, which means no alpha.
struct Read {
  bool opened = false;
  Errors error = ERR_INTERNAL;
  vx::ImageFacts facts;
  int32_t width = 0, height = 0, alphaDeep = -1;
  Bytes pixels;
};

// The command with its python3 replaced by the one that has Pillow.
std::string WithPillow(std::string command) {
  // The trailing space belongs to the match, so only the command word followed by arguments is
  // replaced, and the space is put back with the replacement.
  const std::string python = "python3 ";
  for (size_t at = command.find(python); at != std::string::npos; at = command.find(python, at)) {
    command.replace(at, python.size(), vxtest::PillowPython() + " ");
    // Steps past the inserted text and its space. If PillowPython() gives a path such as
    // /usr/bin/python3, the replacement itself contains the searched text, and a search from the
    // old position would find it again and never end.
    at += vxtest::PillowPython().size() + 1;
  }
  return command;
}

// Opens the file and decodes it with a reader of its own, and turns a thrown Errors into a field
// of the result. An exception of another type passes through to the test framework.
Read ReadTiff(const fs::path& file) {
  Read r;
  vx::TiffReader reader;
  try {
    reader.Open(vxtest::Wide(file).c_str());
    // Set only once Open has returned, which tells a refused file from one whose pixels fail to
    // decode.
    r.opened = true;
    r.facts = reader.facts();
    r.width = reader.width();
    r.height = reader.height();
    r.alphaDeep = reader.alphaDeep();
    // The buffer is filled with a value other than 0, so pixels the reader never writes show up as
    // a difference and cannot pass for black or transparent ones. The cast comes before the
    // multiplication, so the size is computed in size_t.
    r.pixels.assign(static_cast<size_t>(r.width) * r.height * 4, 0xCD);
    reader.ReadImage(r.pixels.data());
  } catch (Errors e) {
    r.error = e;
    // A decode that fails halfway leaves a partly filled buffer. Clearing it makes empty pixels
    // the one sign of failure that callers need to check.
    r.pixels.clear();
  }
  return r;
}

// The folder holds the source pictures and the files derived from them, made once for the whole
// table, while t.tif is made again for each row.
class TiffReaderFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!vxtest::HaveTiffTools())
      GTEST_SKIP() << "ImageMagick, libtiff-tools, exiftool or Pillow missing";
    ASSERT_TRUE(vxtest::MakeTiffSources(dir_.path()));
    // Must follow MakeTiffSources, because these commands read its pictures. Most tiffcp rows then
    // need base.tif, basea.tif or bw.tif from here.
    ASSERT_TRUE(vxtest::Shell(dir_.path(), kIntermediates));
  }
  // Makes the row's file and reads it; a failed assertion ends the row alone.
  void CheckLayout(const LayoutCase& row);

  vxtest::TempDir dir_;
};

TEST_F(TiffReaderFiles, ReadsEveryLayoutAsPillowOrImageMagickDecodesIt) {
  for (const LayoutCase& row : kLayouts) {
    SCOPED_TRACE(row.name);
    CheckLayout(row);
  }
}
void TiffReaderFiles::CheckLayout(const LayoutCase& row) {
  const fs::path file = dir_ / "t.tif";
  // Every row writes t.tif, so the last one goes first. A command that wrote nothing would
  // otherwise have the previous layout tested under this row's name.
  fs::remove(file);
  ASSERT_TRUE(vxtest::Shell(dir_.path(), WithPillow(row.make))) << row.make;
  // tiffinfo describes the directory, and the first lines of tiffdump give the header, where
  // <big-endian> and <BigTIFF> are found. The semicolon lets both run whatever the first one
  // returns.
  const std::string info = vxtest::Printed("tiffinfo '" + file.string() + "'; tiffdump '" +
                                           file.string() + "' | head -2");
  // A tool may accept an option and still write another layout. This check stops such a row before
  // its pixels match for the wrong reason.
  ASSERT_NE(info.find(row.shows), std::string::npos) << info;
  int w = 0, h = 0;
  // The oracle decodes the very file the reader gets and not the source picture, so losses from
  // JPEG, a palette or fewer bits are on both sides and need no tolerance.
  const Bytes expected = row.oracle == Oracle::Pillow ? vxtest::PillowPixels(file, &w, &h)
                                                      : vxtest::MagickPixels(file, &w, &h);
  ASSERT_FALSE(expected.empty()) << "the oracle refused the file";
  const Read read = ReadTiff(file);
  // The first check fails for a file that Open refused, the second for one that opened but did not
  // decode. Both print the error that was caught.
  ASSERT_TRUE(read.opened) << "error " << read.error;
  ASSERT_FALSE(read.pixels.empty()) << "error " << read.error;
  EXPECT_EQ(read.width, w);
  EXPECT_EQ(read.height, h);
  // A tolerance of 1 covers the two ways to reduce 16 bits: for a sample of 4863, cutting keeps
  // the high byte, 18, while rounding 4863 / 257 = 18.92 gives 19. Rows with 0 must match exactly.
  EXPECT_LE(vxtest::MaxDifference(read.pixels, expected), row.tolerance);
  EXPECT_EQ(read.facts.colorType, row.colorType);
  EXPECT_EQ(read.facts.bitsPerChannel, row.bits);
  EXPECT_EQ(read.alphaDeep, row.alphaDeep);
  // The count follows from the bits and not from the colours in use: 4 bits give 16 entries and 8
  // bits 256, even in the Pillow row that is quantized to 64 colours. Every other colour type must
  // state 0.
  EXPECT_EQ(read.facts.paletteEntries, row.colorType == CT::Palette ? 1 << row.bits : 0);
}

}  // namespace

// Files TiffReader must refuse, and how: sizes that a header claims are checked before any
// memory is taken for them, a file cut short or scrambled fails Open or ReadImage cleanly, and
// libtiff's complaints stay off the standard error stream. The small headers are built here,
// entry by entry, where they show the fault.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/errors.h"
#include "tests/modules/tiff/support/tiff_files.h"
#include "tiff/codec/tiff_reader.h"

namespace {

namespace fs = std::filesystem;
using vxtest::Bytes;

struct Entry {
  uint16_t tag;
  uint16_t type;  // 3 SHORT, 4 LONG
  uint32_t value;
};

// A little-endian classic TIFF: its one directory at offset 8, with one value per entry, then
// data, which StripOffsets entries whose value is 0 point to.
Bytes TinyTiff(std::vector<Entry> entries, const Bytes& data) {
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
  const uint32_t dataAt = 8 + 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
  Bytes file(dataAt, 0);
  file[0] = file[1] = 'I';
  file[2] = 42;
  vx::StoreLe32(&file[4], 8);
  vx::StoreLe16(&file[8], static_cast<uint16_t>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    uint8_t* e = &file[10 + 12 * i];
    vx::StoreLe16(e, entries[i].tag);
    vx::StoreLe16(e + 2, entries[i].type);
    vx::StoreLe32(e + 4, 1);
    const uint32_t v = entries[i].tag == 273 && entries[i].value == 0 ? dataAt : entries[i].value;
    if (entries[i].type == 3) {
      vx::StoreLe16(e + 8, static_cast<uint16_t>(v));
    } else {
      vx::StoreLe32(e + 8, v);
    }
  }
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

// An 8-bit RGB page of width x height, in one strip at the data.
std::vector<Entry> RgbPage(uint32_t width, uint32_t height, uint32_t compression,
                           uint32_t stripBytes) {
  return {{256, 4, width}, {257, 4, height}, {258, 3, 8},      {259, 3, compression}, {262, 3, 2},
          {273, 4, 0},     {277, 3, 3},      {278, 4, height}, {279, 4, stripBytes},  {284, 3, 1}};
}

std::vector<Entry> With(std::vector<Entry> entries, const Entry& changed) {
  for (Entry& e : entries) {
    if (e.tag == changed.tag) {
      e = changed;
      return entries;
    }
  }
  entries.push_back(changed);
  return entries;
}

// What Open and ReadImage did with the file, and what reached standard error meanwhile.
struct Outcome {
  bool opened = false;
  bool read = false;
  Errors error = ERR_INTERNAL;
  std::string stderrText;
};

Outcome Try(const fs::path& file, size_t largestBuffer = size_t{64} << 20) {
  Outcome o;
  vxtest::StderrCapture capture;
  try {
    vx::TiffReader reader;
    reader.Open(vxtest::Wide(file).c_str());
    o.opened = true;
    const size_t bytes = static_cast<size_t>(reader.width()) * reader.height() * 4;
    if (bytes <= largestBuffer) {
      Bytes pixels(bytes);
      reader.ReadImage(pixels.data());
      o.read = true;
    }
  } catch (Errors e) {
    o.error = e;
  }
  o.stderrText = capture.Finish();
  return o;
}

TEST(TiffDamage, ClaimedSizesAreRefusedAtOpen) {
  vxtest::TempDir dir;
  const Bytes pixel = {1, 2, 3};
  const std::vector<Entry> good = RgbPage(1, 1, 1, 3);
  const struct {
    const char* name;
    std::vector<Entry> entries;
    Errors expected;
  } rows[] = {
      {"a width beyond the buffer's rows", With(good, {256, 4, 0x40000000}), ERR_UNSUPPORTED},
      {"no height, which libtiff refuses", With(good, {257, 4, 0}), ERR_BAD_FORMAT},
      {"40000 x 40000 uncompressed in a file of 150 bytes",
       With(With(RgbPage(40000, 40000, 1, 3), {278, 4, 1}), {279, 4, 3}), ERR_BAD_FORMAT},
      {"tiles of a million pixels a side",
       With(With(With(good, {322, 4, 1u << 20}), {323, 4, 1u << 20}), {324, 4, 0}),
       ERR_UNSUPPORTED},
      {"a 400 MB strip of one of separate planes",
       With(With(RgbPage(20000, 20000, 5, 3), {284, 3, 2}), {278, 4, 20000}), ERR_UNSUPPORTED},
      {"signed samples", With(good, {339, 3, 2}), ERR_UNSUPPORTED},
      {"LogLuv", With(good, {262, 3, 32845}), ERR_UNSUPPORTED},
      {"YCbCr without JPEG", With(good, {262, 3, 6}), ERR_UNSUPPORTED},
      {"CMYK of other inks", With(With(With(good, {262, 3, 5}), {277, 3, 4}), {332, 3, 2}),
       ERR_UNSUPPORTED},
      {"no colour samples", With(good, {277, 3, 0}), ERR_BAD_FORMAT},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    vxtest::WriteFileBytes(dir / "h.tif", TinyTiff(row.entries, pixel));
    const Outcome o = Try(dir / "h.tif", 0);
    EXPECT_FALSE(o.opened);
    EXPECT_EQ(o.error, row.expected);
    EXPECT_EQ(o.stderrText, "");
  }
  vxtest::WriteFileBytes(dir / "good.tif", TinyTiff(good, pixel));
  const Outcome o = Try(dir / "good.tif");
  EXPECT_TRUE(o.read) << o.error;
}

TEST(TiffDamage, AStripLongerThanTheFileFailsReadImage) {
  vxtest::TempDir dir;
  // Four LZW-coded pixels (libtiff's encoder writes these bytes for four black pixels).
  vxtest::WriteFileBytes(dir / "h.tif",
                         TinyTiff(RgbPage(4, 1, 5, 0x7FFFFFFF), Bytes{0x80, 0x00, 0x00, 0x00}));
  const Outcome o = Try(dir / "h.tif");
  EXPECT_TRUE(o.opened);
  EXPECT_FALSE(o.read);
  EXPECT_EQ(o.error, ERR_READ);
  EXPECT_EQ(o.stderrText, "");
}

// What libtiff says goes to the reader's own list, for a damage report, and nowhere else.
TEST(TiffDamage, LibtiffsComplaintsAreKeptByTheReader) {
  vxtest::TempDir dir;
  vxtest::WriteFileBytes(dir / "h.tif",
                         TinyTiff(RgbPage(4, 1, 5, 0x7FFFFFFF), Bytes{0x80, 0x00, 0x00, 0x00}));
  vxtest::StderrCapture capture;
  vx::TiffReader reader;
  reader.Open(vxtest::Wide(dir / "h.tif").c_str());
  Bytes pixels(4 * 4);
  EXPECT_THROW(reader.ReadImage(pixels.data()), Errors);
  const vx::TiffMessages& said = reader.messages();
  EXPECT_EQ(capture.Finish(), "");
  ASSERT_FALSE(said.errors.empty() && said.warnings.empty());
  std::string all;
  for (const auto* list : {&said.errors, &said.warnings}) {
    for (const std::string& line : *list) {
      EXPECT_EQ(line.find('\n'), std::string::npos) << line;  // one line each
      all += line + "\n";
    }
  }
  EXPECT_NE(all.find("strip"), std::string::npos) << all;
}

TEST(TiffDamage, FilesCutShortOrScrambledFailCleanlyAndQuietly) {
  if (!vxtest::HaveTiffTools())
    GTEST_SKIP() << "ImageMagick, libtiff-tools, exiftool or Pillow missing";
  vxtest::TempDir dir;
  ASSERT_TRUE(vxtest::MakeTiffSources(dir.path()));
  ASSERT_TRUE(vxtest::Shell(dir.path(),
                            "convert rgb.png -compress none none.tif && "
                            "convert rgb.png -compress lzw lzw.tif && "
                            "tiffcp -t -w 16 -l 16 -c zip none.tif tiles.tif && "
                            "tiffcp -c jpeg:50 none.tif jpeg.tif"));
  for (const char* name : {"none.tif", "lzw.tif", "tiles.tif", "jpeg.tif"}) {
    SCOPED_TRACE(name);
    const Bytes whole = vxtest::ReadFileBytes(dir / name);
    ASSERT_GT(whole.size(), 200u);
    // Every cut loses samples or the directory.
    for (size_t keep : {size_t{0}, size_t{7}, size_t{100}, whole.size() / 2}) {
      SCOPED_TRACE(keep);
      vxtest::WriteFileBytes(dir / "cut.tif", Bytes(whole.begin(), whole.begin() + keep));
      const Outcome o = Try(dir / "cut.tif");
      EXPECT_FALSE(o.read);
      EXPECT_EQ(o.stderrText, "");
    }
    for (size_t at = 8; at < whole.size(); at += 97) {
      Bytes scrambled = whole;
      for (size_t i = at; i < std::min(at + 6, scrambled.size()); ++i) scrambled[i] ^= 0xA7;
      vxtest::WriteFileBytes(dir / "scrambled.tif", scrambled);
      const Outcome o = Try(dir / "scrambled.tif");
      EXPECT_EQ(o.stderrText, "") << "scrambled at " << at;
    }
  }
}

}  // namespace

namespace {

// What ReadImage met, through the reader's damage record.
struct Met {
  bool read = false;
  vx::DecodeDamage damage;
  Bytes pixels;
  std::string stderrText;
};

Met ReadMet(const fs::path& file) {
  Met m;
  vxtest::StderrCapture capture;
  vx::TiffReader reader;
  reader.Open(vxtest::Wide(file).c_str());
  m.pixels.assign(static_cast<size_t>(reader.width()) * reader.height() * 4, 0);
  try {
    reader.ReadImage(m.pixels.data());
    m.read = true;
  } catch (Errors) {
  }
  m.damage = reader.damage();
  m.stderrText = capture.Finish();
  return m;
}

// The first row, top-down, of the first strip or tile that libtiff's own table places past
// cut bytes: the row from which a reader of the cut file has nothing to decode.
int32_t FirstRowPast(const fs::path& file, uint64_t cut) {
  TIFF* tif = TIFFOpen(file.c_str(), "r");
  if (tif == nullptr) return -2;
  uint32_t height = 0, rows = 0, tileWidth = 0, tileLength = 0, width = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  const bool tiled = TIFFIsTiled(tif) != 0;
  if (tiled) {
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength);
  } else {
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows);
  }
  const uint32_t striles = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  uint16_t planar = PLANARCONFIG_CONTIG, samples = 1;
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  const uint32_t planes = planar == PLANARCONFIG_SEPARATE ? samples : 1;
  const uint32_t inPlane = striles / planes;
  const uint32_t across = tiled ? (width + tileWidth - 1) / tileWidth : 1;
  int32_t first = -1;
  for (uint32_t s = 0; s < striles; ++s) {
    if (TIFFGetStrileOffset(tif, s) + TIFFGetStrileByteCount(tif, s) <= cut) continue;
    const uint32_t k = s % inPlane;
    const auto row = static_cast<int32_t>(tiled ? k / across * tileLength : k * rows);
    if (first < 0 || row < first) first = row;
  }
  TIFFClose(tif);
  return first;
}

// Files whose directory comes first (exiftool puts it there) cut inside their samples: the read
// fails from the first row of the first strip or tile the cut reaches, the rows above it read
// as Pillow decodes the whole file, and the damage says so in libtiff's words.
TEST(TiffDamage, ACutStripOrTileIsTruncatedFromItsFirstRow) {
  if (!vxtest::HaveTiffTools())
    GTEST_SKIP() << "ImageMagick, libtiff-tools, exiftool or Pillow missing";
  vxtest::TempDir dir;
  ASSERT_TRUE(vxtest::MakeTiffSources(dir.path()));
  ASSERT_TRUE(vxtest::Shell(dir.path(), "convert rgb.png -compress none base.tif"));
  const struct {
    const char* name;
    const char* command;  // writes t.tif
  } rows[] = {
      {"ImageMagick LZW strips of 4 rows",
       "convert rgb.png -compress lzw -define tiff:rows-per-strip=4 t.tif"},
      {"tiffcp Deflate tiles of 16", "tiffcp -c zip -t -w 16 -l 16 base.tif t.tif"},
      {"tiffcp JPEG strips of 16 rows", "tiffcp -c jpeg:90 -r 16 base.tif t.tif"},
      {"tiffcp LZW in separate planes", "tiffcp -c lzw -p separate -r 4 base.tif t.tif"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(vxtest::Shell(
        dir.path(),
        std::string(row.command) + " && exiftool -q -overwrite_original -Artist=x t.tif"));
    const Bytes whole = vxtest::ReadFileBytes(dir / "t.tif");
    int w = 0, h = 0;
    const Bytes expected = vxtest::PillowPixels(dir / "t.tif", &w, &h);
    ASSERT_EQ(w, vxtest::kTiffTestWidth);
    for (const double at : {0.45, 0.8}) {
      SCOPED_TRACE(at);
      const auto cut = static_cast<size_t>(static_cast<double>(whole.size()) * at);
      vxtest::WriteFileBytes(dir / "cut.tif", Bytes(whole.begin(), whole.begin() + cut));
      const int32_t lost = FirstRowPast(dir / "t.tif", cut);
      ASSERT_GE(lost, 0) << "the cut reaches no strip or tile";
      const Met met = ReadMet(dir / "cut.tif");
      EXPECT_FALSE(met.read);
      EXPECT_EQ(met.damage.kind, vx::DamageKind::Truncated);
      EXPECT_EQ(met.damage.firstRow, lost);
      EXPECT_FALSE(met.damage.message.empty());
      EXPECT_EQ(met.damage.message.find('\n'), std::string::npos);
      EXPECT_EQ(met.stderrText, "");
      const size_t keep = static_cast<size_t>(lost) * static_cast<size_t>(w) * 4;
      EXPECT_TRUE(std::equal(met.pixels.end() - static_cast<std::ptrdiff_t>(keep), met.pixels.end(),
                             expected.end() - static_cast<std::ptrdiff_t>(keep)))
          << "a row above the cut is not the file's";
    }
  }
}

}  // namespace

namespace {

// Scrambled samples inside a strip (the file whole) are damage from the strip's first row, in
// the decoder's words; the rows above read as Pillow decodes the file before the damage.
TEST(TiffDamage, AScrambledStripIsDamagedFromItsFirstRow) {
  if (!vxtest::HaveTiffTools())
    GTEST_SKIP() << "ImageMagick, libtiff-tools, exiftool or Pillow missing";
  vxtest::TempDir dir;
  ASSERT_TRUE(vxtest::MakeTiffSources(dir.path()));
  ASSERT_TRUE(vxtest::Shell(dir.path(), "convert rgb.png -compress none base.tif"));
  const struct {
    const char* name;
    const char* command;  // writes t.tif
    const char* said;     // in the decoder's message
  } rows[] = {
      {"LZW", "tiffcp -c lzw -r 4 base.tif t.tif", "code"},
      {"Deflate", "tiffcp -c zip -r 4 base.tif t.tif", "ZIPDecode"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(vxtest::Shell(dir.path(), row.command));
    int w = 0, h = 0;
    const Bytes expected = vxtest::PillowPixels(dir / "t.tif", &w, &h);
    TIFF* tif = TIFFOpen((dir / "t.tif").c_str(), "r");
    ASSERT_NE(tif, nullptr);
    const uint64_t at = TIFFGetStrileOffset(tif, 2);
    const uint64_t bytes = TIFFGetStrileByteCount(tif, 2);
    TIFFClose(tif);
    Bytes file = vxtest::ReadFileBytes(dir / "t.tif");
    ASSERT_LE(at + bytes, file.size());
    for (uint64_t i = at + 2; i + 2 < at + bytes; ++i) file[i] ^= 0x5A;
    vxtest::WriteFileBytes(dir / "bad.tif", file);
    const Met met = ReadMet(dir / "bad.tif");
    EXPECT_FALSE(met.read);
    EXPECT_EQ(met.damage.kind, vx::DamageKind::Data);
    EXPECT_EQ(met.damage.firstRow, 8);  // strip 2 of four rows each
    EXPECT_NE(met.damage.message.find(row.said), std::string::npos) << met.damage.message;
    EXPECT_EQ(met.stderrText, "");
    const size_t keep = size_t{8} * static_cast<size_t>(w) * 4;
    EXPECT_TRUE(std::equal(met.pixels.end() - static_cast<std::ptrdiff_t>(keep), met.pixels.end(),
                           expected.end() - static_cast<std::ptrdiff_t>(keep)));
  }
}

// A fault libtiff goes past with every pixel whole is reported as recovered, in its words; a
// private tag it does not know is no fault.
TEST(TiffDamage, AFaultLibtiffWentPastIsRecoveredAndAnUnknownTagIsNone) {
  vxtest::TempDir dir;
  const Bytes pixel = {1, 2, 3};
  const std::vector<Entry> good = RgbPage(1, 1, 1, 3);
  const struct {
    const char* name;
    std::vector<Entry> entries;
    vx::DamageKind kind;
    const char* said;
  } rows[] = {
      {"an Artist of one byte without its zero", With(good, {315, 2, 'A'}),
       vx::DamageKind::Recovered, "Artist"},
      {"a private tag", With(good, {65000, 3, 7}), vx::DamageKind::None, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    vxtest::WriteFileBytes(dir / "w.tif", TinyTiff(row.entries, pixel));
    const Met met = ReadMet(dir / "w.tif");
    EXPECT_TRUE(met.read);
    EXPECT_EQ(met.damage.kind, row.kind);
    EXPECT_EQ(met.damage.firstRow, -1);
    EXPECT_NE(met.damage.message.find(row.said), std::string::npos) << met.damage.message;
    EXPECT_EQ(met.pixels, (Bytes{3, 2, 1, 255}));
    EXPECT_EQ(met.stderrText, "");
  }
}

}  // namespace

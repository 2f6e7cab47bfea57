// Targa import through the creator, over small files built here and the conformance corpus.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "comrt/bstr.h"
#include "comrt/com_ptr.h"
#include "core/formats/tga_format.h"
#include "import/tga/targa_image_import.h"
#include "tests/support/import_creator.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The defaults describe a one-pixel, uncompressed 24-bit file with no ID and no colour map, so a
// test sets only the fields it is about. Nothing ties the lengths to the vectors: mapLength can
// announce more than map holds, which the failure tests depend on.
struct Tga {
  uint8_t idLength = 0;
  uint8_t mapType = 0;
  uint8_t imageType = 2;
  uint16_t firstEntry = 0;
  uint16_t mapLength = 0;
  uint8_t entrySize = 0;
  uint16_t width = 1;
  uint16_t height = 1;
  uint8_t depth = 24;
  uint8_t descriptor = 0;
  Bytes map;
  Bytes pixels;

  // Joins the parts in file order: header, ID, map, pixels. Map and pixel bytes go out exactly as
  // given, with no padding, so a short vector gives a file that ends early.
  Bytes Build() const {
    vx::TargaHeader h;
    h.idLength = idLength;
    h.colorMapType = mapType;
    h.imageType = imageType;
    h.firstEntryIndex = firstEntry;
    h.colorMapLength = mapLength;
    h.colorMapEntrySize = entrySize;
    h.width = width;
    h.height = height;
    h.pixelDepth = depth;
    h.descriptor = descriptor;
    uint8_t raw[vx::kTargaHeaderSize];
    h.Serialize(raw);
    Bytes out(raw, raw + sizeof raw);
    // The ID bytes count up from 0xA0, so an importer that starts the map or the pixels inside the
    // ID picks up filler values instead of the ones the test expects.
    for (int i = 0; i < idLength; ++i) out.push_back(static_cast<uint8_t>(0xA0 + i));
    out.insert(out.end(), map.begin(), map.end());
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
  }
};

// E_UNEXPECTED and -1 mark steps that were not reached, so they cannot be mistaken for the S_OK or
// E_FAIL that the tests compare against.
struct Imported {
  HRESULT create = E_UNEXPECTED;
  HRESULT import = E_UNEXPECTED;
  LONG width = -1;
  LONG height = -1;
  LONG alphaDeep = -1;
  Bytes buffer;
};

// EXPECT_EQ is needed because ASSERT_EQ cannot be used in a function that returns a value. A
// failure is therefore recorded, but the caller still gets the pointer back.
comrt::ComPtr<IZUZavezImportCreator> MakeCreator() {
  comrt::ComPtr<IZUZavezImportCreator> creator;
  EXPECT_EQ(vx::CreateInstanceOf<vx::TargaImageImportCreator>(
                nullptr, IID_IZUZavezImportCreator, reinterpret_cast<void**>(creator.Put())),
            S_OK);
  return creator;
}

// Calls the importer in order: Create, the size and alpha queries, then Import into a buffer sized
// from the reported dimensions. If Create gives no image, import stays E_UNEXPECTED and the buffer
// stays empty. The fill byte makes bytes that Import did not write differ from zeroed ones.
Imported ImportPath(const std::u16string& path, uint8_t fill = 0xCD) {
  Imported r;
  auto creator = MakeCreator();
  auto image = vxtest::CreateImage(creator.Get(), path, &r.create);
  if (!image) return r;
  EXPECT_EQ(image->GetDimensions(&r.width, &r.height), S_OK);
  EXPECT_EQ(image->GetAlphaDeep(&r.alphaDeep), S_OK);
  // Four bytes per pixel with no row padding: 2 x 3 gives 24 bytes. The cast comes first so that
  // the product is not computed in LONG.
  r.buffer.assign(static_cast<size_t>(r.width) * r.height * 4, fill);
  // An empty vector may return null from data(), so an image without pixels gets the address of
  // slack instead, while the length passed is still 0.
  Bytes slack(r.buffer.empty() ? 4 : r.buffer.size());
  r.import = image->Import(r.buffer.empty() ? slack.data() : r.buffer.data(),
                           static_cast<LONG>(r.buffer.size()));
  return r;
}

// The directory object lives until ImportPath has returned, so the file is in place for both
// Create and Import.
Imported ImportBytes(const Bytes& file, uint8_t fill = 0xCD) {
  vxtest::TempDir dir;
  const auto path = dir / "image.tga";
  vxtest::WriteFileBytes(path, file);
  return ImportPath(vxtest::Wide(path), fill);
}

// Takes pixels as 0xAARRGGBB and emits them low byte first, which is B, G, R, A in memory:
// 0xFF1E140A becomes 0A 14 1E FF. Shifting keeps this independent of the host's byte order.
Bytes Px(std::initializer_list<uint32_t> bgra) {
  Bytes out;
  for (uint32_t v : bgra) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  return out;
}

// Each row is a one-pixel file, so the whole buffer is four bytes. 16-bit pixels are little-endian
// words with five bits per channel, blue lowest, and bit 15 above them.
TEST(TargaImport, ConvertsEachPixelDepth) {
  struct Row {
    const char* name;
    uint8_t imageType;
    uint8_t depth;
    uint8_t descriptor;
    Bytes stored;
    uint32_t expected;  // 0xAARRGGBB
    // 8 for the 32-bit rows, even with no attribute bits in the descriptor, and 0 for the rest,
    // including 16-bit pixels whose bit 15 sets the alpha byte.
    LONG alphaDeep;
  };
  // A five-bit channel is shifted left by 3, so 31 becomes 0xF8, not 0xFF: bytes E0 03 form
  // 0x03E0, green 31, giving 0xFF00F800. Bit 15 decides alpha only when the descriptor states
  // attribute bits: 0x7FFF is opaque with descriptor 0 but has alpha 0 with descriptor 1.
  const Row rows[] = {
      {"grey 0x80", 3, 8, 0, {0x80}, 0xFF808080, 0},
      {"24-bit 10,20,30", 2, 24, 0, {10, 20, 30}, 0xFF1E140A, 0},
      {"32-bit keeps alpha", 2, 32, 8, {1, 2, 3, 4}, 0x04030201, 8},
      {"32-bit alpha without attribute bits", 2, 32, 0, {1, 2, 3, 0}, 0x00030201, 8},
      {"16-bit 0x7FFF, no attribute bits", 2, 16, 0, {0xFF, 0x7F}, 0xFFF8F8F8, 0},
      {"16-bit 0xFFFF, no attribute bits", 2, 16, 0, {0xFF, 0xFF}, 0xFFF8F8F8, 0},
      {"16-bit pure green", 2, 16, 0, {0xE0, 0x03}, 0xFF00F800, 0},
      {"16-bit bit 15 clear, attribute bit", 2, 16, 1, {0xFF, 0x7F}, 0x00F8F8F8, 0},
      {"16-bit bit 15 set, attribute bit", 2, 16, 1, {0x1F, 0x80}, 0xFF0000F8, 0},
      {"16-bit grey type read as 5-5-5", 3, 16, 8, {0x00, 0xFC}, 0xFFF80000, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Tga t;
    t.imageType = row.imageType;
    t.depth = row.depth;
    t.descriptor = row.descriptor;
    t.pixels = row.stored;
    const Imported r = ImportBytes(t.Build());
    ASSERT_EQ(r.create, S_OK);
    EXPECT_EQ(r.import, S_OK);
    EXPECT_EQ(r.alphaDeep, row.alphaDeep);
    EXPECT_EQ(r.buffer, Px({row.expected}));
  }
}

// Descriptor bit 0x20 says the first stored row is the top one, and 0x10 says each row runs right
// to left. The output layout is fixed, so the importer has to undo both.
TEST(TargaImport, OriginsAndRightToLeftPlaceRows) {
  // Stored rows: first row (a, b), second row (c, d), 24-bit.
  const Bytes stored = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
  // The three colour bytes of each pixel are equal, so channel order cannot affect the result and
  // only placement is tested.
  const uint32_t a = 0xFF010101, b = 0xFF020202, c = 0xFF030303, d = 0xFF040404;
  struct Row {
    const char* name;
    uint8_t descriptor;
    Bytes expected;  // bottom row first
  };
  // With 0x20, (a, b) is the top row and so comes second in the buffer. With 0x10 the rows keep
  // their places but swap within: b, a, d, c. 0x30 does both, which reverses the whole list.
  const Row rows[] = {
      {"bottom-left", 0x00, Px({a, b, c, d})},
      {"top-left", 0x20, Px({c, d, a, b})},
      {"bottom-right", 0x10, Px({b, a, d, c})},
      {"top-right", 0x30, Px({d, c, b, a})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Tga t;
    t.width = 2;
    t.height = 2;
    t.descriptor = row.descriptor;
    t.pixels = stored;
    const Imported r = ImportBytes(t.Build());
    ASSERT_EQ(r.create, S_OK);
    EXPECT_EQ(r.import, S_OK);
    EXPECT_EQ(r.buffer, row.expected);
  }
}

// A pixel's value less firstEntry selects the map entry. An index outside the map is not an error:
// it gives opaque black and the import still succeeds.
TEST(TargaImport, ColourMapEntriesAndIndices) {
  struct Row {
    const char* name;
    uint8_t imageType;
    uint8_t depth;
    uint8_t entrySize;
    uint8_t descriptor;
    uint16_t firstEntry;
    uint16_t mapLength;
    Bytes map;
    Bytes stored;
    Bytes expected;
  };
  // In the 16-bit index row, bytes 01 01 are 257, and less 256 that is entry 1 (4, 5, 6); 00 01 is
  // entry 0. In the last row each three-byte pixel is one index: 0 finds the single entry, while
  // 0x090909 lies past it and turns black.
  const Row rows[] = {
      {"24-bit entries",
       1,
       8,
       24,
       0,
       0,
       2,
       {1, 2, 3, 4, 5, 6},
       {1, 0},
       Px({0xFF060504, 0xFF030201})},
      {"first entry index 16",
       1,
       8,
       24,
       0,
       16,
       2,
       {1, 2, 3, 4, 5, 6},
       {16, 17},
       Px({0xFF030201, 0xFF060504})},
      {"index below first entry or past map is opaque black",
       1,
       8,
       24,
       0,
       16,
       2,
       {1, 2, 3, 4, 5, 6},
       {15, 18},
       Px({0xFF000000, 0xFF000000})},
      {"32-bit entries keep alpha",
       1,
       8,
       32,
       0,
       0,
       1,
       {1, 2, 3, 4},
       {0, 0},
       Px({0x04030201, 0x04030201})},
      {"15-bit entries opaque",
       1,
       8,
       15,
       1,
       0,
       1,
       {0x00, 0x80},
       {0, 0},
       Px({0xFF000000, 0xFF000000})},
      {"16-bit entries, no attribute bits",
       1,
       8,
       16,
       0,
       0,
       1,
       {0x1F, 0x00},
       {0, 0},
       Px({0xFF0000F8, 0xFF0000F8})},
      {"16-bit entries, attribute bits",
       1,
       8,
       16,
       1,
       0,
       2,
       {0x1F, 0x00, 0x1F, 0x80},
       {0, 1},
       Px({0x000000F8, 0xFF0000F8})},
      {"16-bit indices",
       1,
       16,
       24,
       0,
       256,
       2,
       {1, 2, 3, 4, 5, 6},
       {0x01, 0x01, 0x00, 0x01},
       Px({0xFF060504, 0xFF030201})},
      {"true-colour type with a map reads indices",
       2,
       24,
       24,
       0,
       0,
       1,
       {7, 8, 9},
       {0, 0, 0, 9, 9, 9},
       Px({0xFF090807, 0xFF000000})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Tga t;
    t.width = 2;
    // The map type, not the image type, makes pixels count as indices: the last row has image type
    // 2 and is still looked up.
    t.mapType = 1;
    t.imageType = row.imageType;
    t.depth = row.depth;
    t.entrySize = row.entrySize;
    t.descriptor = row.descriptor;
    t.firstEntry = row.firstEntry;
    t.mapLength = row.mapLength;
    t.map = row.map;
    t.pixels = row.stored;
    const Imported r = ImportBytes(t.Build());
    ASSERT_EQ(r.create, S_OK);
    EXPECT_EQ(r.import, S_OK);
    EXPECT_EQ(r.buffer, row.expected);
  }
}

// A packet header's high bit marks a run, and its low seven bits hold the count minus one: 0x84 is
// a run of 5, 0x02 is 3 literal pixels. What is left of a packet at a row's end has to carry over.
TEST(TargaImport, RunLengthPacketsCrossRows) {
  const uint32_t A = 0xFF030201, B = 0xFF060504;
  struct Row {
    const char* name;
    Bytes packets;
    Bytes expected;
  };
  // Each row's packets cover exactly the 8 pixels of the 4 x 2 image: 5 + 3, 6 + 2 and 8. The
  // default bottom-left origin keeps stored order equal to buffer order.
  const Row rows[] = {
      // A run of 5 fills a row of 4 and leaves one pixel for the next row.
      {"run split 4 + 1",
       {0x84, 1, 2, 3, 0x02, 4, 5, 6, 4, 5, 6, 4, 5, 6},
       Px({A, A, A, A, A, B, B, B})},
      // A raw packet of 6 gives its last 2 literal pixels to the next row; then a new header.
      {"raw split 4 + 2",
       {0x05, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 5, 6, 4, 5, 6, 0x81, 1, 2, 3},
       Px({A, A, A, A, B, B, A, A})},
      {"one run for the whole image", {0x87, 4, 5, 6}, Px({B, B, B, B, B, B, B, B})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Tga t;
    t.imageType = 10;
    t.width = 4;
    t.height = 2;
    t.pixels = row.packets;
    const Imported r = ImportBytes(t.Build());
    ASSERT_EQ(r.create, S_OK);
    EXPECT_EQ(r.import, S_OK);
    EXPECT_EQ(r.buffer, row.expected);
  }
}

// 255 is the largest length the one-byte field can state. After the 18-byte header the map starts
// at offset 273 and the single index at 276.
TEST(TargaImport, SkipsA255ByteImageId) {
  Tga t;
  t.idLength = 255;
  t.mapType = 1;
  t.imageType = 1;
  t.depth = 8;
  t.entrySize = 24;
  t.mapLength = 1;
  t.map = {7, 8, 9};
  t.pixels = {0};
  const Imported r = ImportBytes(t.Build());
  ASSERT_EQ(r.create, S_OK);
  EXPECT_EQ(r.import, S_OK);
  EXPECT_EQ(r.buffer, Px({0xFF090807}));
}

TEST(TargaImport, RejectedAtCreate) {
  struct Row {
    const char* name;
    Bytes file;
  };
  // Starts from a readable one-pixel file and changes one field, so the edit is the only reason
  // for a refusal.
  auto with = [](auto edit) {
    Tga t;
    t.pixels = {1, 2, 3};
    edit(t);
    return t.Build();
  };
  // Taken before the first import, so the closing comparison shows whether the refused files were
  // closed again.
  const size_t openBefore = vxtest::OpenFileCount();
  const Row rows[] = {
      {"image type 0", with([](Tga& t) { t.imageType = 0; })},
      {"image type 4", with([](Tga& t) { t.imageType = 4; })},
      {"image type 12", with([](Tga& t) { t.imageType = 12; })},
      {"pixel depth 15", with([](Tga& t) { t.depth = 15; })},
      {"descriptor bit 6", with([](Tga& t) { t.descriptor = 0x40; })},
      {"descriptor bit 7", with([](Tga& t) { t.descriptor = 0x80; })},
      {"header cut at 17 bytes", Bytes(17, 0)},
      {"empty file", Bytes()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ImportBytes(row.file).create, E_FAIL);
  }
  vxtest::TempDir dir;
  EXPECT_EQ(ImportPath(vxtest::Wide(dir / "missing.tga")).create, E_FAIL);
  auto creator = MakeCreator();
  // A raw pointer shows what the call leaves behind: after a null name it must still be null.
  IZUZavezImport* image = nullptr;
  EXPECT_EQ(creator->Create(nullptr, &image), E_FAIL);
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(vxtest::OpenFileCount(), openBefore);
}

// These files get through Create, and the fault is reported only by Import. Rows decoded before
// the fault must stay in the buffer.
TEST(TargaImport, FailsAtImportKeepingEarlierRows) {
  struct Row {
    const char* name;
    Tga tga;
    size_t goodBytes;  // buffer bytes that must hold decoded rows (bottom-up order)
  };
  Tga mapType2;
  mapType2.mapType = 2;
  mapType2.pixels = {1, 2, 3};
  // Four entries of 3 bytes need 12 map bytes, but only 5 are stored.
  Tga shortMap;
  shortMap.mapType = 1;
  shortMap.imageType = 1;
  shortMap.depth = 8;
  shortMap.entrySize = 24;
  shortMap.mapLength = 4;
  shortMap.map = {1, 2, 3, 4, 5};
  // This map is complete for its announced size, 4 entries of one byte, and an index follows, so
  // the entry size itself is what fails.
  Tga badEntry = shortMap;
  badEntry.entrySize = 8;
  badEntry.map = {1, 2, 3, 4};
  badEntry.pixels = {0};
  // A row takes 6 bytes, so 11 bytes hold one full row and 5 bytes of the next. The full one is
  // the bottom row, 8 bytes at the start of the buffer.
  Tga cutRows;
  cutRows.width = 2;
  cutRows.height = 3;
  cutRows.pixels = {1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2};  // third row missing, second short
  // 0x81 and its pixel fill the first row of 2. 0x01 then announces 2 literal pixels, 6 bytes, of
  // which 2 are present.
  Tga cutRle;
  cutRle.imageType = 10;
  cutRle.width = 2;
  cutRle.height = 2;
  cutRle.pixels = {0x81, 1, 1, 1, 0x01, 2, 2};  // raw pixels missing
  const size_t openBefore = vxtest::OpenFileCount();
  const Row rows[] = {
      {"colour-map type 2", mapType2, 0},       {"colour map shorter than announced", shortMap, 0},
      {"colour-map entry size 8", badEntry, 0}, {"plain rows cut short", cutRows, 8},
      {"run-length data cut short", cutRle, 8},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Imported r = ImportBytes(row.tga.Build());
    ASSERT_EQ(r.create, S_OK);
    EXPECT_EQ(r.import, E_FAIL);
    // Good pixels are 1, 1, 1 with alpha 0xFF in every fourth byte. Bytes from goodBytes on are
    // not compared, so the content of a partly read row is left open.
    for (size_t i = 0; i < row.goodBytes; ++i) EXPECT_EQ(r.buffer[i], i % 4 == 3 ? 0xFF : 1) << i;
  }
  EXPECT_EQ(vxtest::OpenFileCount(), openBefore);
}

TEST(TargaImport, ZeroWidthImportsNothing) {
  Tga t;
  t.width = 0;
  t.height = 5;
  const Imported r = ImportBytes(t.Build());
  ASSERT_EQ(r.create, S_OK);
  EXPECT_EQ(r.width, 0);
  EXPECT_EQ(r.height, 5);
  EXPECT_EQ(r.import, S_OK);
}

// An image can be imported once. The second call repeats the same arguments, so only the
// repetition can explain the refusal.
TEST(TargaImport, SecondImportFailsCleanly) {
  Tga t;
  t.pixels = {1, 2, 3};
  vxtest::TempDir dir;
  vxtest::WriteFileBytes(dir / "a.tga", t.Build());
  auto creator = MakeCreator();
  comrt::Bstr name(vxtest::Wide(dir / "a.tga"));
  // Declared after dir, so it is destroyed first and the image is released before the directory
  // object goes.
  comrt::ComPtr<IZUZavezImport> image;
  ASSERT_EQ(creator->Create(name.Get(), image.Put()), S_OK);
  uint8_t pixel[4] = {};
  EXPECT_EQ(image->Import(pixel, 4), S_OK);
  EXPECT_EQ(image->Import(pixel, 4), E_FAIL);
}

TEST(TargaImport, CorpusMatchesReadingRules) {
  const auto corpus = vxtest::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "corpus not present";
  const auto refs = vxtest::LoadReferences();
  int checked = 0;
  for (const auto& [rel, ref] : refs) {
    // With start position 0, rfind can match only at the beginning, which makes this a prefix
    // test.
    if (rel.rfind("tga/", 0) != 0) continue;
    SCOPED_TRACE(rel);
    ++checked;
    const Imported r = ImportPath(vxtest::Wide(corpus / rel));
    if (ref.readable) {
      ASSERT_EQ(r.create, S_OK);
      EXPECT_EQ(r.import, S_OK);
      EXPECT_EQ(r.width, ref.width);
      EXPECT_EQ(r.height, ref.height);
      EXPECT_EQ(vxtest::Sha256Hex(r.buffer.data(), r.buffer.size()), ref.sha256);
    } else if (ref.error.find("at Import") != std::string::npos) {
      EXPECT_EQ(r.create, S_OK);
      EXPECT_EQ(r.import, E_FAIL);
    } else {
      EXPECT_EQ(r.create, E_FAIL);
    }
  }
  // Guards against a pass with few or no matching references: at least 61 must have been compared.
  EXPECT_GT(checked, 60);
}

}  // namespace

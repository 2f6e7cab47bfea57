// What the importers report through IZUZavezImportDamage: files damaged in the test, each first
// checked to make the reference decoder (djpeg, libpng's pngcheck-like reading through Pillow,
// giflib, libwebp) complain, and the rows they report checked against that decoder's output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "comrt/alloc.h"
#include "comrt/com_ptr.h"
#include "import/bmp/bitmap_image_import.h"
#include "import/jpeg/jpeg_image_import.h"
#include "import/png/png_image_import.h"
#include "import/tga/targa_image_import.h"
#include "tests/support/import_creator.h"
#include "tests/support/test_support.h"
#include "webgif/import/gif_image_import.h"
#include "webgif/import/webp_image_import.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using vxtest::TempDir;

// What GetDamage said, with the message as UTF-8.
struct Damage {
  HRESULT hr = E_FAIL;
  tagVXT_DAMAGE kind = static_cast<tagVXT_DAMAGE>(-7);
  LONG firstRow = -7;
  std::string message;
};

Damage AskDamage(IUnknown* image) {
  Damage d;
  comrt::ComPtr<IZUZavezImportDamage> damage;
  EXPECT_EQ(image->QueryInterface(IID_IZUZavezImportDamage, damage.PutVoid()), S_OK);
  if (!damage) return d;
  auto* const untouched = reinterpret_cast<BSTR>(0x1);
  BSTR message = untouched;
  d.hr = damage->GetDamage(&d.kind, &d.firstRow, &message);
  EXPECT_NE(message, untouched);
  if (message != nullptr) {
    for (UINT i = 0; i < SysStringLen(message); ++i)
      d.message += static_cast<char>(message[i] < 0x80 ? message[i] : '?');
    SysFreeString(message);
  }
  return d;
}

// An importer object's outcome: the damage after Create and after Import, the buffer.
struct Imported {
  HRESULT created = E_FAIL;
  HRESULT imported = E_FAIL;
  LONG width = 0;
  LONG height = 0;
  Damage beforeImport;
  Damage afterImport;
  Bytes pixels;  // bottom-up B, G, R, A
};

template <class Creator>
Imported ImportWith(const fs::path& file) {
  Imported r;
  comrt::ComPtr<IZUZavezImportCreator> creator = vxtest::MakeImportCreator<Creator>();
  if (!creator) return r;
  comrt::ComPtr<IZUZavezImport> image =
      vxtest::CreateImage(creator.Get(), vxtest::Wide(file), &r.created);
  if (!image) return r;
  image->GetDimensions(&r.width, &r.height);
  r.beforeImport = AskDamage(image.Get());
  r.pixels.assign(static_cast<size_t>(r.width) * static_cast<size_t>(r.height) * 4, 0xCD);
  r.imported = image->Import(r.pixels.data(), static_cast<LONG>(r.pixels.size()));
  r.afterImport = AskDamage(image.Get());
  return r;
}

// djpeg's decode of a file as red, green, blue rows top-down (grey widened), and what it wrote
// on stderr.
struct Djpeg {
  bool ran = false;
  int width = 0;
  int height = 0;
  Bytes rgb;
  std::string warnings;
};

Djpeg RunDjpeg(const fs::path& file, const TempDir& dir) {
  Djpeg d;
  const fs::path ppm = dir / "djpeg.ppm";
  const fs::path err = dir / "djpeg.err";
  // djpeg's status is 2 when it warned.
  const int status = vxtest::RunCommand("djpeg -outfile '" + ppm.string() + "' '" + file.string() +
                                        "' 2>'" + err.string() + "'");
  if (status != 0 && status != 2) return d;
  const Bytes all = vxtest::ReadFileBytes(ppm);
  const Bytes text = vxtest::ReadFileBytes(err);
  d.warnings.assign(text.begin(), text.end());
  // P6 (or P5 for grey), width, height, 255, one white-space byte, then the samples.
  size_t at = 0;
  int fields = 0;
  const int channels = all.size() > 2 && all[1] == '5' ? 1 : 3;
  while (at < all.size() && fields < 4) {
    std::string word;
    while (at < all.size() && std::isspace(all[at])) ++at;
    while (at < all.size() && !std::isspace(all[at])) word += static_cast<char>(all[at++]);
    if (fields == 1) d.width = std::stoi(word);
    if (fields == 2) d.height = std::stoi(word);
    ++fields;
  }
  ++at;
  const size_t pixels = static_cast<size_t>(d.width) * d.height;
  if (fields != 4 || all.size() - at != pixels * channels) return d;
  for (size_t i = 0; i < pixels; ++i) {
    for (int c = 0; c < 3; ++c) d.rgb.push_back(all[at + i * channels + (channels == 3 ? c : 0)]);
  }
  d.ran = true;
  return d;
}

// Whether picture row y (top-down) of the import holds djpeg's colours.
bool RowMatches(const Imported& r, const Djpeg& d, int y) {
  const uint8_t* ours = &r.pixels[static_cast<size_t>(r.height - 1 - y) * r.width * 4];
  const uint8_t* theirs = &d.rgb[static_cast<size_t>(y) * d.width * 3];
  for (int x = 0; x < r.width; ++x) {
    if (ours[4 * x] != theirs[3 * x + 2] || ours[4 * x + 1] != theirs[3 * x + 1] ||
        ours[4 * x + 2] != theirs[3 * x])
      return false;
  }
  return true;
}

// The first row where two djpeg decodes differ; height when none does.
int FirstDifferingRow(const Djpeg& a, const Djpeg& b) {
  const size_t row = static_cast<size_t>(a.width) * 3;
  for (int y = 0; y < a.height; ++y) {
    if (!std::equal(a.rgb.begin() + y * row, a.rgb.begin() + (y + 1) * row,
                    b.rgb.begin() + y * row))
      return y;
  }
  return a.height;
}

fs::path Photo(const char* name) { return vxtest::CorpusDir() / "jpeg" / "go" / name; }

size_t ScanStart(const Bytes& jpeg) {
  for (size_t i = 2; i + 3 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) return i + 2 + (jpeg[i + 2] << 8 | jpeg[i + 3]);
  }
  return 0;
}

// The ways the tests damage a JPEG.
Bytes CutAt(const Bytes& jpeg, double fraction) {
  return Bytes(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() * fraction));
}
Bytes MarkerInScan(const Bytes& jpeg) {  // an RST marker where entropy-coded data should be
  Bytes b = jpeg;
  const size_t at = ScanStart(b) + (b.size() - ScanStart(b)) / 2;
  b[at] = 0xFF;
  b[at + 1] = 0xD5;
  return b;
}
Bytes BytesBeforeEnd(const Bytes& jpeg) {  // padding between the scan and its end marker
  Bytes b(jpeg.begin(), jpeg.end() - 2);
  b.insert(b.end(), {0x00, 0x00, 0x00, 0xFF, 0xD9});
  return b;
}

struct JpegDamageRow {
  const char* name;
  const char* photo;
  Bytes (*damage)(const Bytes&);
  const char* djpegSays;  // what djpeg's warning holds
  tagVXT_DAMAGE kind;
  bool knownAtCreate;  // a progressive file is read whole when decompression starts
};

// The photo cut, its scan damaged, or padded before the end, then imported: Import still
// answers S_OK, and the damage names the first row whose pixels are not the file's own. Rows
// above it match djpeg's decode of the whole photo; the first row where djpeg's decodes of the
// damaged and the whole file differ lies within one 8-line block row below it (or is row 0 for
// the progressive file, whose every row misses the scans that did not arrive).
TEST(ImportDamage, JpegWarningsAreReportedWithTheirRow) {
  if (vxtest::CorpusDir().empty()) GTEST_SKIP() << "no corpus";
  const JpegDamageRow rows[] = {
      {"cut at 40 %", "video-001.jpeg", [](const Bytes& b) { return CutAt(b, 0.4); },
       "Premature end of JPEG file", VXT_DAMAGE_TRUNCATED, false},
      {"marker in the scan", "video-001.jpeg", MarkerInScan, "Corrupt JPEG data", VXT_DAMAGE_DATA,
       false},
      {"progressive cut at half", "video-001.progressive.jpeg",
       [](const Bytes& b) { return CutAt(b, 0.5); }, "Premature end of JPEG file",
       VXT_DAMAGE_TRUNCATED, true},
      {"grey cut at 60 %", "video-005.gray.jpeg", [](const Bytes& b) { return CutAt(b, 0.6); },
       "Premature end of JPEG file", VXT_DAMAGE_TRUNCATED, false},
  };
  for (const JpegDamageRow& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const fs::path file = dir / "damaged.jpg";
    vxtest::WriteFileBytes(file, row.damage(vxtest::ReadFileBytes(Photo(row.photo))));
    const Djpeg damaged = RunDjpeg(file, dir);
    ASSERT_TRUE(damaged.ran);
    ASSERT_NE(damaged.warnings.find(row.djpegSays), std::string::npos) << damaged.warnings;
    const Djpeg whole = RunDjpeg(Photo(row.photo), dir);
    ASSERT_TRUE(whole.ran);
    ASSERT_EQ(whole.warnings, "");
    const int firstDiffering = FirstDifferingRow(damaged, whole);
    ASSERT_LT(firstDiffering, whole.height);

    const Imported r = ImportWith<vx::JpegImageImportCreator>(file);
    ASSERT_EQ(r.created, S_OK);
    EXPECT_EQ(r.imported, S_OK);
    EXPECT_EQ(r.beforeImport.hr, row.knownAtCreate ? S_OK : S_FALSE);
    EXPECT_EQ(r.afterImport.hr, S_OK);
    EXPECT_EQ(r.afterImport.kind, row.kind);
    const LONG first = r.afterImport.firstRow;
    EXPECT_LE(first, firstDiffering);
    EXPECT_LT(firstDiffering - first, 8);
    if (row.knownAtCreate) {
      EXPECT_EQ(first, 0);
    }
    EXPECT_NE(damaged.warnings.find(r.afterImport.message), std::string::npos)
        << r.afterImport.message;
    EXPECT_FALSE(r.afterImport.message.empty());
    for (int y = 0; y < first; ++y) ASSERT_TRUE(RowMatches(r, whole, y)) << "row " << y;
  }
}

// Padding before the end marker makes djpeg warn, but every pixel is the file's own: a
// recovered error with no lost row, the picture as djpeg decodes the whole photo.
TEST(ImportDamage, ExtraneousBytesBeforeAMarkerCostNothing) {
  if (vxtest::CorpusDir().empty()) GTEST_SKIP() << "no corpus";
  TempDir dir;
  const fs::path file = dir / "padded.jpg";
  vxtest::WriteFileBytes(file, BytesBeforeEnd(vxtest::ReadFileBytes(Photo("video-001.jpeg"))));
  const Djpeg padded = RunDjpeg(file, dir);
  ASSERT_TRUE(padded.ran);
  ASSERT_NE(padded.warnings.find("extraneous bytes before marker"), std::string::npos);
  const Djpeg whole = RunDjpeg(Photo("video-001.jpeg"), dir);
  const Imported r = ImportWith<vx::JpegImageImportCreator>(file);
  ASSERT_EQ(r.imported, S_OK);
  EXPECT_EQ(r.afterImport.hr, S_OK);
  EXPECT_EQ(r.afterImport.kind, VXT_DAMAGE_RECOVERED);
  EXPECT_EQ(r.afterImport.firstRow, -1);
  EXPECT_NE(r.afterImport.message.find("extraneous bytes before marker 0xd9"), std::string::npos)
      << r.afterImport.message;
  for (int y = 0; y < r.height; ++y) ASSERT_TRUE(RowMatches(r, whole, y)) << "row " << y;
}

}  // namespace

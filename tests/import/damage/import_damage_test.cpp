// What the importers of both modules report through IZUZavezImportDamage: files written by
// Pillow or libwebp and damaged in the test (the JPEGs first checked to make djpeg warn), the
// rows reported checked against djpeg's or Pillow's decode of the whole file; tiny files that
// declare huge pictures; a lossless WebP without its alpha hint against Pillow and dwebp.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "comrt/alloc.h"
#include "comrt/com_ptr.h"
#include "export/png/png_writer.h"
#include "import/bmp/bitmap_image_import.h"
#include "import/jpeg/jpeg_image_import.h"
#include "import/png/png_image_import.h"
#include "import/tga/targa_image_import.h"
#include "tests/modules/webgif/support/gif_files.h"
#include "tests/modules/webgif/support/pillow_frame.h"
#include "tests/modules/webgif/support/webp_files.h"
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

// The creators of the six importers, by the extension of the files they read.
using CreatorMaker = comrt::ComPtr<IZUZavezImportCreator> (*)();
CreatorMaker CreatorFor(const std::string& extension) {
  if (extension == ".png") return vxtest::MakeImportCreator<vx::PngImageImportCreator>;
  if (extension == ".bmp") return vxtest::MakeImportCreator<vx::BitmapImageImportCreator>;
  if (extension == ".tga") return vxtest::MakeImportCreator<vx::TargaImageImportCreator>;
  if (extension == ".gif") return vxtest::MakeImportCreator<vx::GifImageImportCreator>;
  if (extension == ".webp") return vxtest::MakeImportCreator<vx::WebpImageImportCreator>;
  return vxtest::MakeImportCreator<vx::JpegImageImportCreator>;
}

// Imports into buffer (of the picture's size), which may be memory no one may touch.
Imported ImportInto(const fs::path& file, uint8_t* buffer, size_t size) {
  Imported r;
  comrt::ComPtr<IZUZavezImportCreator> creator = CreatorFor(file.extension().string())();
  if (!creator) return r;
  comrt::ComPtr<IZUZavezImport> image =
      vxtest::CreateImage(creator.Get(), vxtest::Wide(file), &r.created);
  if (!image) return r;
  image->GetDimensions(&r.width, &r.height);
  r.beforeImport = AskDamage(image.Get());
  if (static_cast<size_t>(r.width) * static_cast<size_t>(r.height) * 4 != size) return r;
  r.imported = image->Import(buffer, static_cast<LONG>(size));
  r.afterImport = AskDamage(image.Get());
  return r;
}

Imported ImportAny(const fs::path& file) {
  Imported sized;
  {
    comrt::ComPtr<IZUZavezImportCreator> creator = CreatorFor(file.extension().string())();
    comrt::ComPtr<IZUZavezImport> image =
        vxtest::CreateImage(creator.Get(), vxtest::Wide(file), &sized.created);
    if (!image) return sized;
    image->GetDimensions(&sized.width, &sized.height);
  }
  Bytes pixels(static_cast<size_t>(sized.width) * static_cast<size_t>(sized.height) * 4, 0xCD);
  Imported r = ImportInto(file, pixels.data(), pixels.size());
  r.pixels = std::move(pixels);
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
  bool multiScan;  // a progressive file: every row misses the scans that did not arrive
};

// The photo cut, its scan damaged, or padded before the end, then imported: Import still
// answers S_OK, nothing is met before it (a progressive file's scans are read by Import), and
// the damage names the first row whose pixels are not the file's own. Rows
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
    EXPECT_EQ(r.beforeImport.hr, S_FALSE);
    EXPECT_EQ(r.afterImport.hr, S_OK);
    EXPECT_EQ(r.afterImport.kind, row.kind);
    const LONG first = r.afterImport.firstRow;
    EXPECT_LE(first, firstDiffering);
    EXPECT_LT(firstDiffering - first, 8);
    if (row.multiScan) {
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

// A noisy picture written by Pillow in the format of name's extension, with Pillow's save
// options (a Python keyword list).
fs::path PillowWrites(const TempDir& dir, const std::string& name, int width, int height,
                      const std::string& options) {
  fs::path file = dir / name;
  const std::string script =
      "import sys; from PIL import Image; "
      "Image.effect_noise((" +
      std::to_string(width) + ", " + std::to_string(height) +
      "), 90).convert('RGB').save(sys.argv[1]" + (options.empty() ? "" : ", " + options) + ")";
  EXPECT_EQ(
      vxtest::RunCommand(vxtest::PillowPython() + " -c \"" + script + "\" '" + file.string() + "'"),
      0);
  return file;
}

// Picture row y (top-down) of a bottom-up buffer of the given width and height.
Bytes PictureRow(const Bytes& pixels, LONG width, LONG height, LONG y) {
  const size_t row = static_cast<size_t>(width) * 4;
  const auto at = static_cast<std::ptrdiff_t>(static_cast<size_t>(height - 1 - y) * row);
  return Bytes(pixels.begin() + at, pixels.begin() + at + static_cast<std::ptrdiff_t>(row));
}

struct CutRow {
  const char* name;
  const char* file;
  const char* pillowOptions;
  double keep;     // the part of the file left
  bool bottomUp;   // the file stores its bottom row first: the rows lost are the top ones
  bool interlace;  // Pillow's PNG rewritten interlaced by libpng, which Pillow cannot write
  // What the decoder can tell: libwebp's lossless decoder takes a bitstream that ends inside a
  // whole container for a damaged one, and counts no row on an error.
  tagVXT_DAMAGE kind = VXT_DAMAGE_TRUNCATED;
  bool rowKnown = true;
};

// A WebP cut inside its bitstream with its container's sizes made to fit what is left, as a
// writer that stopped early leaves it; a cut container is refused at Create.
Bytes CutWebp(const Bytes& whole, size_t keep) {
  Bytes b(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(keep & ~size_t{1}));
  const std::string id(b.begin() + 12, b.begin() + 16);
  const auto put = [&b](size_t at, size_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(4, b.size() - 8);
  if (id == "VP8 " || id == "VP8L") put(16, b.size() - 20);
  return b;
}

// Files written by Pillow and cut short: Import fails as it always did, and the damage names
// the first row (as the picture is seen) that is not the file's. The rows above it are the
// whole file's, as Pillow decodes it; for a file stored bottom-up that is row 0, and the
// rows read are at the bottom.
TEST(ImportDamage, CutFilesOfEachFormatNameTheirFirstLostRow) {
  if (vxtest::PillowPython().empty()) GTEST_SKIP() << "no Pillow";
  const CutRow rows[] = {
      {"png", "cut.png", "", 0.6, false, false},
      {"interlaced png (every pass reaches row 0)", "cut_interlaced.png", "", 0.6, false, true},
      {"bmp", "cut.bmp", "", 0.5, true, false},
      {"run-length targa", "cut.tga", "compression='tga_rle'", 0.5, true, false},
      {"gif", "cut.gif", "", 0.5, false, false},
      {"lossy webp", "cut.webp", "quality=90", 0.7, false, false},
      {"lossless webp", "cut_lossless.webp", "lossless=True", 0.5, false, false, VXT_DAMAGE_DATA,
       false},
  };
  for (const CutRow& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const std::string extension = fs::path(row.file).extension().string();
    const fs::path whole =
        PillowWrites(dir, std::string("whole") + extension, 96, 64, row.pillowOptions);
    if (row.interlace) {
      const vxtest::PillowFrame plain = vxtest::PillowFirstFrame(whole, dir / "plain.raw");
      ASSERT_TRUE(plain.read);
      vx::PngImageParams settings;
      settings.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
      settings.bitDepth = 8;
      settings.compressionLevel = 6;
      settings.interlaceType = PNG_INTERLACE_ADAM7;
      vx::WritePngFile(vxtest::Wide(whole).c_str(), 96, 64, plain.pixels.data(), settings);
    }
    const vxtest::PillowFrame reference = vxtest::PillowFirstFrame(whole, dir / "pillow.raw");
    ASSERT_TRUE(reference.read);
    const Imported good = ImportAny(whole);
    ASSERT_EQ(good.imported, S_OK);
    EXPECT_EQ(good.afterImport.hr, S_FALSE);
    EXPECT_EQ(good.afterImport.kind, VXT_DAMAGE_NONE);
    EXPECT_EQ(good.afterImport.firstRow, -1);
    EXPECT_EQ(good.afterImport.message, "");

    const Bytes bytes = vxtest::ReadFileBytes(whole);
    const auto keep = static_cast<size_t>(static_cast<double>(bytes.size()) * row.keep);
    const fs::path cut = dir / row.file;
    vxtest::WriteFileBytes(cut, extension == ".webp" ? CutWebp(bytes, keep)
                                                     : Bytes(bytes.begin(), bytes.begin() + keep));
    const Imported r = ImportAny(cut);
    ASSERT_EQ(r.created, S_OK);
    EXPECT_EQ(r.beforeImport.hr, S_FALSE);
    EXPECT_EQ(r.imported, E_FAIL);
    EXPECT_EQ(r.afterImport.hr, S_OK);
    EXPECT_EQ(r.afterImport.kind, row.kind) << r.afterImport.message;
    EXPECT_FALSE(r.afterImport.message.empty());
    const LONG first = r.afterImport.firstRow;
    if (row.bottomUp || row.interlace || !row.rowKnown) {
      EXPECT_EQ(first, 0);
    } else {
      EXPECT_GT(first, 0);
      EXPECT_LT(first, r.height);
    }
    for (LONG y = 0; y < first; ++y)
      ASSERT_EQ(PictureRow(r.pixels, r.width, r.height, y),
                PictureRow(reference.pixels, r.width, r.height, y))
          << "row " << y;
    if (row.bottomUp) {  // the bottom row came first and is whole
      EXPECT_EQ(PictureRow(r.pixels, r.width, r.height, r.height - 1),
                PictureRow(reference.pixels, r.width, r.height, r.height - 1));
    }
  }
}

// A PNG text chunk whose checksum is damaged: libpng skips it and reads on, and every pixel is
// the file's own.
TEST(ImportDamage, ADamagedPngChunkIsARecoveredError) {
  if (vxtest::PillowPython().empty()) GTEST_SKIP() << "no Pillow";
  TempDir dir;
  const fs::path whole = PillowWrites(dir, "text.png", 40, 30, "");
  // Pillow's PngInfo with a text chunk, written after the header.
  const std::string script =
      "import sys; from PIL import Image, PngImagePlugin; i = PngImagePlugin.PngInfo(); "
      "i.add_text('Comment', 'hello'); Image.open(sys.argv[1]).save(sys.argv[1], pnginfo=i)";
  ASSERT_EQ(vxtest::RunCommand(vxtest::PillowPython() + " -c \"" + script + "\" '" +
                               whole.string() + "'"),
            0);
  Bytes bytes = vxtest::ReadFileBytes(whole);
  const std::string text(bytes.begin(), bytes.end());
  const size_t tag = text.find("tEXt");
  ASSERT_NE(tag, std::string::npos);
  const uint32_t length = uint32_t{bytes[tag - 4]} << 24 | uint32_t{bytes[tag - 3]} << 16 |
                          uint32_t{bytes[tag - 2]} << 8 | bytes[tag - 1];
  const Imported good = ImportAny(whole);
  ASSERT_EQ(good.afterImport.kind, VXT_DAMAGE_NONE);
  bytes[tag + 4 + length] ^= 0xFF;  // the chunk's checksum
  const fs::path damaged = dir / "damaged.png";
  vxtest::WriteFileBytes(damaged, bytes);
  const Imported r = ImportAny(damaged);
  ASSERT_EQ(r.created, S_OK);
  EXPECT_EQ(r.beforeImport.kind, VXT_DAMAGE_RECOVERED);
  EXPECT_EQ(r.imported, S_OK);
  EXPECT_EQ(r.afterImport.hr, S_OK);
  EXPECT_EQ(r.afterImport.kind, VXT_DAMAGE_RECOVERED);
  EXPECT_EQ(r.afterImport.firstRow, -1);
  EXPECT_NE(r.afterImport.message.find("CRC"), std::string::npos) << r.afterImport.message;
  EXPECT_EQ(r.pixels, good.pixels);
}

// Memory that faults when touched, the size of a large picture's buffer: an importer that
// refuses such a file must fail without writing a byte of it.
class UntouchableBuffer {
 public:
  explicit UntouchableBuffer(size_t size) : size_(size) {
    void* p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    data_ = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
  }
  ~UntouchableBuffer() {
    if (data_ != nullptr) munmap(data_, size_);
  }
  UntouchableBuffer(const UntouchableBuffer&) = delete;
  UntouchableBuffer& operator=(const UntouchableBuffer&) = delete;
  uint8_t* data() const { return data_; }

 private:
  size_t size_;
  uint8_t* data_;
};

void PutBe16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}

void PutLe32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A GIF of 71 bytes whose screen and frame are 16384 x 16384, with a few bytes of LZW data.
Bytes TinyHugeGif() {
  Bytes b = {'G', 'I', 'F', '8', '9', 'a',  0x00, 0x40, 0x00, 0x40, 0x80, 0, 0,  // 2 colours
             0,   0,   0,   255, 255, 255,                                       // the table
             ',', 0,   0,   0,   0,   0x00, 0x40, 0x00, 0x40, 0x00, 0x02};
  const Bytes data = {0x84, 0x8F, 0xA9, 0xCB, 0xED, 0x0F, 0xA3, 0x9C, 0xB4, 0xDA, 0x8B, 0xB3, 0xDE,
                      0xBC, 0xFB, 0x0F, 0x86, 0xE2, 0x48, 0x96, 0xE6, 0x89, 0xA6, 0xEA, 0xCA, 0xB6,
                      0xEE, 0x0B, 0xC7, 0xF2, 0x4C, 0xD7, 0xF6, 0x8D, 0xE7, 0xFA, 0xCE, 0xF7};
  b.push_back(static_cast<uint8_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  b.push_back(0);
  b.push_back(';');
  return b;
}

// A lossless WebP whose header is made to say 16384 x 16384, cut to 36 bytes: its transforms
// and codes, read for the larger picture, run out long before a row is whole.
Bytes TinyHugeLosslessWebp() {
  Bytes b = vxtest::EncodeLossless(vxtest::TestPicture(64, 64, false), 64, 64);
  if (b.size() < 36) return {};
  b.resize(36);
  PutLe32(b, 4, 28);   // the RIFF size
  PutLe32(b, 16, 16);  // the VP8L chunk's size
  // After the signature byte: width - 1 and height - 1 in 14 bits each, alpha, version.
  const uint32_t header = 16383u | 16383u << 14;
  PutLe32(b, 21, header);
  return b;
}

// A lossy WebP whose key frame is made to say 16383 x 16383 (the most VP8 holds), cut to 92
// bytes with its first partition's size put inside them.
Bytes TinyHugeLossyWebp() {
  Bytes b = vxtest::EncodeLossy(vxtest::TestPicture(64, 64, false), 64, 64, 80);
  if (b.size() < 92 || std::string(b.begin() + 12, b.begin() + 16) != "VP8 ") return {};
  b.resize(92);
  PutLe32(b, 4, 84);
  PutLe32(b, 16, 72);
  const uint32_t tag = b[20] | b[21] << 8 | b[22] << 16;
  const uint32_t part = 40;  // fewer bytes than the chunk holds
  const uint32_t patched = (tag & 0x1F) | part << 5;
  b[20] = static_cast<uint8_t>(patched);
  b[21] = static_cast<uint8_t>(patched >> 8);
  b[22] = static_cast<uint8_t>(patched >> 16);
  b[26] = 0xFF;  // 14 bits of width and of height, no scaling
  b[27] = 0x3F;
  b[28] = 0xFF;
  b[29] = 0x3F;
  return b;
}

// A PNG of a few dozen bytes whose header says 16384 x 16384 RGB.
Bytes TinyHugePng(const TempDir& dir) {
  const std::string script =
      "import struct, sys, zlib\n"
      "def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', "
      "zlib.crc32(t + d))\n"
      "sys.stdout.buffer.write(b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', "
      "16384, 16384, 8, 2, 0, 0, 0)) + chunk(b'IDAT', zlib.compress(b'\\0' * 64)) + "
      "chunk(b'IEND', b''))\n";
  std::string out;
  EXPECT_EQ(vxtest::RunCommand(vxtest::PillowPython() + " -c \"" + script + "\"", &out), 0);
  (void)dir;
  return Bytes(out.begin(), out.end());
}

// A lossless WebP of the given size in the fewest bytes: no transform, no colour cache, and a
// code of one symbol for each of green, red, blue, alpha and distance, so that every pixel
// costs no bit at all. libwebp decodes it whole, to one colour.
Bytes OneColourLosslessWebp(uint32_t width, uint32_t height) {
  Bytes payload;
  uint64_t bits = 0;
  int used = 0;
  const auto put = [&](uint32_t value, int count) {
    bits |= static_cast<uint64_t>(value) << used;
    used += count;
    while (used >= 8) {
      payload.push_back(static_cast<uint8_t>(bits));
      bits >>= 8;
      used -= 8;
    }
  };
  put(0x2F, 8);
  put(width - 1, 14);
  put(height - 1, 14);
  put(0, 1);  // no alpha
  put(0, 3);  // version
  put(0, 1);  // no transform
  put(0, 1);  // no colour cache
  put(0, 1);  // no meta codes
  for (const uint32_t symbol : {0x80u, 0x40u, 0x20u, 0xFFu}) {
    put(1, 1);  // a simple code
    put(0, 1);  // of one symbol
    put(1, 1);  // in eight bits
    put(symbol, 8);
  }
  put(0b0001, 4);  // the distance code: simple, one symbol, one bit, 0
  if (used > 0) put(0, 8 - used);
  if (payload.size() % 2 != 0) payload.push_back(0);
  Bytes b(20 + payload.size());
  const char* const head = "RIFF....WEBPVP8L";
  std::copy(head, head + 16, b.begin());
  PutLe32(b, 4, static_cast<uint32_t>(12 + payload.size()));
  PutLe32(b, 16, static_cast<uint32_t>(payload.size()));
  std::copy(payload.begin(), payload.end(), b.begin() + 20);
  return b;
}

// A GIF whose screen is 16384 x 16384 and whose one frame is a single pixel.
Bytes OnePixelOnAHugeScreen() {
  vxtest::GifPicture p;
  p.width = p.height = 16384;
  p.globalMap = vxtest::ColourTable(2);
  vxtest::GifFrame f;
  f.indices = {1};
  p.frames = {f};
  return vxtest::WriteGif(p);
}

// An animated WebP whose canvas is 16384 x 16384 and whose first frame is a single pixel.
Bytes OnePixelOnAHugeCanvas() {
  return vxtest::Animation(16384, 16384,
                           {{vxtest::EncodeLossless(vxtest::TestPicture(1, 1, false), 1, 1)}});
}

struct TinyRow {
  const char* name;
  const char* file;
  Bytes bytes;
  LONG side;  // the width and height the header declares
};

// Tiny files that declare huge pictures, cut or whole: Create takes them (the size is the
// header's), the damage says already before Import that the file's bytes are too few for its
// picture, and Import fails without touching a byte of the caller's buffer. Lossless WebP and
// a canvas around a small frame may be filled from a few bytes; past a million pixels a byte
// they are taken for what they are made to be.
TEST(ImportDamage, TinyFilesDeclaringHugePicturesFailWithoutTouchingTheBuffer) {
  if (vxtest::PillowPython().empty()) GTEST_SKIP() << "no Pillow";
  TempDir dir;
  const TinyRow rows[] = {
      {"71-byte gif, its frame cut", "huge.gif", TinyHugeGif(), 16384},
      {"gif, one pixel on its screen", "pixel.gif", OnePixelOnAHugeScreen(), 16384},
      {"36-byte lossless webp, cut", "huge_lossless.webp", TinyHugeLosslessWebp(), 16384},
      {"lossless webp of one colour", "colour.webp", OneColourLosslessWebp(16384, 16384), 16384},
      {"animated webp, one pixel on its canvas", "canvas.webp", OnePixelOnAHugeCanvas(), 16384},
      {"92-byte lossy webp", "huge_lossy.webp", TinyHugeLossyWebp(), 16383},
      {"png", "huge.png", TinyHugePng(dir), 16384},
  };
  for (const TinyRow& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_FALSE(row.bytes.empty());
    ASSERT_LT(row.bytes.size(), 200u);
    const fs::path file = dir / row.file;
    vxtest::WriteFileBytes(file, row.bytes);
    const size_t size = static_cast<size_t>(row.side) * row.side * 4;
    const UntouchableBuffer buffer(size);
    ASSERT_NE(buffer.data(), nullptr);
    const Imported r = ImportInto(file, buffer.data(), size);
    ASSERT_EQ(r.created, S_OK);
    EXPECT_EQ(r.width, row.side);
    EXPECT_EQ(r.height, row.side);
    const std::string said = "the file's " + std::to_string(row.bytes.size()) +
                             " bytes are too few for " + std::to_string(row.side) + " x " +
                             std::to_string(row.side) + " pixels";
    EXPECT_EQ(r.beforeImport.hr, S_OK);
    EXPECT_EQ(r.beforeImport.kind, VXT_DAMAGE_TRUNCATED);
    EXPECT_EQ(r.beforeImport.message, said);
    EXPECT_EQ(r.imported, E_FAIL);
    EXPECT_EQ(r.afterImport.hr, S_OK);
    EXPECT_EQ(r.afterImport.kind, VXT_DAMAGE_TRUNCATED);
    EXPECT_EQ(r.afterImport.firstRow, 0);
    EXPECT_EQ(r.afterImport.message, said);
  }
}

// The one-colour lossless WebP at a size its bytes can stand for reads whole, as libwebp
// decodes it.
TEST(ImportDamage, AOneColourLosslessWebpOfModestSizeIsWhole) {
  TempDir dir;
  const Bytes file = OneColourLosslessWebp(300, 200);
  vxtest::WriteFileBytes(dir / "colour.webp", file);
  int width = 0, height = 0;
  const Bytes reference = vxtest::LibwebpDecode(file, &width, &height);
  ASSERT_EQ(width, 300);
  ASSERT_EQ(height, 200);
  const Imported r = ImportAny(dir / "colour.webp");
  ASSERT_EQ(r.imported, S_OK);
  EXPECT_EQ(r.afterImport.kind, VXT_DAMAGE_NONE);
  EXPECT_EQ(r.pixels, reference);
  EXPECT_EQ(r.pixels[0], 0x20);  // blue
  EXPECT_EQ(r.pixels[1], 0x80);  // green
  EXPECT_EQ(r.pixels[2], 0x40);  // red
}

// A sequential JPEG whose frame header is made to say 16384 x 16384, cut to a few hundred
// bytes: fewer bits than the picture has blocks, so libjpeg could only make it up in grey; it
// is refused at Create.
TEST(ImportDamage, ATinySequentialJpegDeclaringAHugePictureIsRefused) {
  if (vxtest::CorpusDir().empty()) GTEST_SKIP() << "no corpus";
  Bytes b = vxtest::ReadFileBytes(Photo("video-001.jpeg"));
  size_t sof = 0;
  for (size_t i = 2; i + 9 < b.size() && sof == 0; ++i)
    if (b[i] == 0xFF && b[i + 1] == 0xC0) sof = i;
  ASSERT_NE(sof, 0u);
  PutBe16(b, sof + 5, 16384);
  PutBe16(b, sof + 7, 16384);
  b.resize(ScanStart(b) + 400);
  TempDir dir;
  vxtest::WriteFileBytes(dir / "huge.jpg", b);
  const Djpeg d = RunDjpeg(dir / "huge.jpg", dir);
  (void)d;  // djpeg makes the grey picture of 16384 x 16384; only that it reads the header counts
  HRESULT created = S_OK;
  comrt::ComPtr<IZUZavezImportCreator> creator =
      vxtest::MakeImportCreator<vx::JpegImageImportCreator>();
  const comrt::ComPtr<IZUZavezImport> image =
      vxtest::CreateImage(creator.Get(), vxtest::Wide(dir / "huge.jpg"), &created);
  EXPECT_EQ(created, E_FAIL);
  // The same file with its true size reads, cut as it is.
  PutBe16(b, sof + 5, 103);
  PutBe16(b, sof + 7, 150);
  vxtest::WriteFileBytes(dir / "small.jpg", b);
  const Imported small = ImportAny(dir / "small.jpg");
  EXPECT_EQ(small.created, S_OK);
  EXPECT_EQ(small.imported, S_OK);
  EXPECT_EQ(small.afterImport.kind, VXT_DAMAGE_TRUNCATED);
}

// A lossless WebP whose header says it uses no alpha reads opaque, as Pillow and dwebp read
// it, though its pixels store other alpha values.
TEST(ImportDamage, ALosslessWebpWithoutItsAlphaHintReadsOpaque) {
  if (vxtest::PillowPython().empty()) GTEST_SKIP() << "no Pillow";
  TempDir dir;
  Bytes b = vxtest::EncodeLossless(vxtest::TestPicture(40, 30, true), 40, 30);
  ASSERT_EQ(std::string(b.begin() + 12, b.begin() + 16), "VP8L");
  ASSERT_NE(b[24] & 0x10, 0) << "the encoder says it uses alpha";
  b[24] &= static_cast<uint8_t>(~0x10);  // the alpha hint: bit 28 after the signature
  const fs::path file = dir / "no_hint.webp";
  vxtest::WriteFileBytes(file, b);
  const vxtest::PillowFrame pillow = vxtest::PillowFirstFrame(file, dir / "pillow.raw");
  ASSERT_TRUE(pillow.read);
  const Imported r = ImportAny(file);
  ASSERT_EQ(r.imported, S_OK);
  EXPECT_EQ(r.pixels, pillow.pixels);
  LONG alpha = -1;
  comrt::ComPtr<IZUZavezImportCreator> creator =
      vxtest::MakeImportCreator<vx::WebpImageImportCreator>();
  HRESULT created = E_FAIL;
  const comrt::ComPtr<IZUZavezImport> image =
      vxtest::CreateImage(creator.Get(), vxtest::Wide(file), &created);
  ASSERT_TRUE(image);
  image->GetAlphaDeep(&alpha);
  EXPECT_EQ(alpha, 0);
  // dwebp writes such a file as a PNG without alpha.
  ASSERT_EQ(vxtest::RunCommand("dwebp -quiet '" + file.string() + "' -o '" +
                               (dir / "d.png").string() + "'"),
            0);
  const vxtest::PillowFrame dwebp = vxtest::PillowFirstFrame(dir / "d.png", dir / "d.raw");
  ASSERT_TRUE(dwebp.read);
  EXPECT_EQ(r.pixels, dwebp.pixels);
}

}  // namespace

// PNG import: pixel layout for every colour type and depth, interlaced twins, the corpus, and
// the failure paths (clean E_FAIL, files closed).
#include "import/png/png_image_import.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <vector>

#include "comrt/bstr.h"
#include "comrt/com_ptr.h"
#include "tests/support/import_creator.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// What a fixture file holds; rows are packed file samples, top row first.
struct PngSpec {
  uint32_t width = 1;
  uint32_t height = 1;
  int colorType = PNG_COLOR_TYPE_RGB;
  int bitDepth = 8;
  std::vector<Bytes> rows;
  std::vector<png_color> palette;
  // It may be shorter than the palette, and the entries it does not reach stay opaque: {0, 128}
  // for four colours leaves entries 2 and 3 at alpha 255.
  Bytes paletteAlpha;                     // tRNS for palette files
  // Holds samples at the file's own depth, so a 4-bit grey key is 0 to 15. It is written only when
  // paletteAlpha is empty.
  std::optional<png_color_16> trnsColor;  // tRNS for grey and RGB files
  int interlace = PNG_INTERLACE_NONE;
  int level = 6;
};

// libpng reports errors by longjmp, which must not skip C++ destructors. So the setjmp sits in a
// function of its own that holds only plain data, while the vectors and the libpng structs belong
// to WritePng, which releases them whether this returns true or false.
bool WriteRowsGuarded(png_structp png, png_infop info, FILE* file, const PngSpec* s,
                      png_bytepp rows) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_init_io(png, file);
  // The header comes before PLTE and tRNS because libpng checks those against the colour type and
  // bit depth set here.
  png_set_IHDR(png, info, s->width, s->height, s->bitDepth, s->colorType, s->interlace,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, s->level);
  if (!s->palette.empty()) {
    png_set_PLTE(png, info, s->palette.data(), static_cast<int>(s->palette.size()));
  }
  if (!s->paletteAlpha.empty()) {
    png_set_tRNS(png, info, s->paletteAlpha.data(), static_cast<int>(s->paletteAlpha.size()),
                 nullptr);
  } else if (s->trnsColor) {
    png_color_16 c = *s->trnsColor;
    png_set_tRNS(png, info, nullptr, 0, &c);
  }
  png_write_info(png, info);
  // Takes whole image rows even for Adam7: libpng walks them once per pass and picks out the
  // pixels of that pass itself.
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

void WritePng(const fs::path& path, const PngSpec& spec) {
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<Bytes> rows = spec.rows;
  std::vector<png_bytep> pointers;
  for (Bytes& r : rows) pointers.push_back(r.data());
  const bool ok = WriteRowsGuarded(png, info, file, &spec, pointers.data());
  // Cleanup runs before the result is asserted, since a failed ASSERT returns at once and would
  // leave the file open, upsetting later OpenFileCount comparisons.
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
  ASSERT_TRUE(ok);
}

comrt::ComPtr<IZUZavezImportCreator> MakeCreator() {
  return vxtest::MakeImportCreator<vx::PngImageImportCreator>();
}

using vxtest::Imported;

// Create + Import; the buffer starts poisoned with 0xCD so untouched rows show.
Imported ImportFile(const fs::path& path) {
  Imported r;
  auto image = vxtest::CreateImage(MakeCreator().Get(), vxtest::Wide(path), &r.create);
  // A refused file ends here with only the create result set, so callers check create before they
  // trust sizes or pixels.
  if (!image) return r;
  LONG w = 0, h = 0;
  EXPECT_EQ(image->GetDimensions(&w, &h), S_OK);
  EXPECT_EQ(image->GetWidth(&r.width), S_OK);
  EXPECT_EQ(image->GetHeight(&r.height), S_OK);
  EXPECT_EQ(w, r.width);
  EXPECT_EQ(h, r.height);
  EXPECT_EQ(image->GetAlphaDeep(&r.alphaDeep), S_OK);
  // Both factors are widened before multiplying, so the product is formed in size_t rather than
  // LONG. A 64x64 image gets 16384 bytes.
  r.buffer.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0xCD);
  r.import = image->Import(r.buffer.data(), static_cast<LONG>(r.buffer.size()));
  return r;
}

// The buffer's rows in file order (top row first).
Bytes TopDown(const Imported& r) {
  Bytes out;
  const size_t rowBytes = static_cast<size_t>(r.width) * 4;
  // The import stores the picture bottom row first, so walking from height - 1 down to 0 restores
  // file order. With two rows the loop copies buffer row 1, then row 0; with height 0 it copies
  // nothing.
  for (LONG i = r.height; i-- > 0;) {
    out.insert(out.end(), r.buffer.begin() + static_cast<ptrdiff_t>(i * rowBytes),
               r.buffer.begin() + static_cast<ptrdiff_t>((i + 1) * rowBytes));
  }
  return out;
}

PngSpec Make(uint32_t w, uint32_t h, int colorType, int bitDepth, std::vector<Bytes> rows) {
  PngSpec s;
  s.width = w;
  s.height = h;
  s.colorType = colorType;
  s.bitDepth = bitDepth;
  s.rows = std::move(rows);
  return s;
}

class PngImportTest : public ::testing::Test {
 protected:
  vxtest::TempDir dir_;
};

struct LayoutCase {
  const char* name;
  PngSpec spec;
  Bytes expected;  // B, G, R, A per pixel, top row first
  // Bit depth of the alpha channel stored in the file: 8 or 16 for RGBA and grey-alpha, 0 for the
  // other colour types, even where tRNS supplies alpha.
  LONG alphaDeep;
};

TEST_F(PngImportTest, EveryColourTypeAndDepthArrivesAsBgra) {
  // Samples below 8 bits are packed from the high bits down and stretched to the full range:
  // 0b00011011 holds 0, 1, 2, 3, which become 0, 85, 170, 255. The low four bits of the grey1 byte
  // are padding. 16-bit samples are big-endian, so 0x12 0x34 arrives as 0x12. Each case has a
  // single row, so row order is left to the gradient tests.
  const std::vector<LayoutCase> cases = {
      {"rgb8", Make(1, 1, PNG_COLOR_TYPE_RGB, 8, {{10, 20, 30}}), {30, 20, 10, 255}, 0},
      {"rgba8", Make(1, 1, PNG_COLOR_TYPE_RGBA, 8, {{10, 20, 30, 40}}), {30, 20, 10, 40}, 8},
      {"rgb16 keeps high byte",
       Make(1, 1, PNG_COLOR_TYPE_RGB, 16, {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}}),
       {0x9A, 0x56, 0x12, 255},
       0},
      {"rgba16",
       Make(1, 1, PNG_COLOR_TYPE_RGBA, 16, {{1, 2, 3, 4, 5, 6, 0x80, 0xFF}}),
       {5, 3, 1, 0x80},
       16},
      {"grey1",
       Make(4, 1, PNG_COLOR_TYPE_GRAY, 1, {{0b10100000}}),
       {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255},
       0},
      {"grey2 times 85",
       Make(4, 1, PNG_COLOR_TYPE_GRAY, 2, {{0b00011011}}),
       {0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 255, 255, 255, 255, 255},
       0},
      {"grey4 times 17",
       Make(2, 1, PNG_COLOR_TYPE_GRAY, 4, {{0x1F}}),
       {17, 17, 17, 255, 255, 255, 255, 255},
       0},
      {"grey16", Make(1, 1, PNG_COLOR_TYPE_GRAY, 16, {{0xAB, 0xCD}}), {0xAB, 0xAB, 0xAB, 255}, 0},
      {"grey alpha 8", Make(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {{7, 9}}), {7, 7, 7, 9}, 8},
      {"grey alpha 16 reports 16",
       Make(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 16, {{0xAB, 0xCD, 0x80, 0x01}}),
       {0xAB, 0xAB, 0xAB, 0x80},
       16},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir_ / "layout.png";
    WritePng(path, c.spec);
    const Imported r = ImportFile(path);
    ASSERT_EQ(r.create, S_OK);
    ASSERT_EQ(r.import, S_OK);
    EXPECT_EQ(r.width, static_cast<LONG>(c.spec.width));
    EXPECT_EQ(r.alphaDeep, c.alphaDeep);
    EXPECT_EQ(TopDown(r), c.expected);
  }
}

TEST_F(PngImportTest, TransparencyChunkBecomesAlphaButNotAlphaDeep) {
  PngSpec palette = Make(4, 1, PNG_COLOR_TYPE_PALETTE, 2, {{0b00011011}});
  palette.palette = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
  palette.paletteAlpha = {0, 128};
  PngSpec rgb = Make(2, 1, PNG_COLOR_TYPE_RGB, 8, {{10, 20, 30, 1, 2, 3}});
  // The members are index, red, green, blue, gray. The first pixel equals the key and gets alpha 0
  // but keeps its colour; the second stays at 255.
  rgb.trnsColor = png_color_16{0, 10, 20, 30, 0};
  PngSpec grey4 = Make(2, 1, PNG_COLOR_TYPE_GRAY, 4, {{0x3F}});
  // The key is compared with the unscaled sample: 0x3F holds 3 and 15, so the first pixel matches
  // and arrives as 3 * 17 = 51 with alpha 0.
  grey4.trnsColor = png_color_16{0, 0, 0, 0, 3};
  PngSpec rgb16 = Make(2, 1, PNG_COLOR_TYPE_RGB, 16, {{1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 7}});
  // The two pixels differ only in the low byte of blue, 0x0506 against 0x0507, and both reduce to
  // the same 8-bit colour. Only a comparison made before the reduction tells them apart.
  rgb16.trnsColor = png_color_16{0, 0x0102, 0x0304, 0x0506, 0};  // all 16 bits compared
  const std::vector<LayoutCase> cases = {
      {"palette", palette, {3, 2, 1, 0, 6, 5, 4, 128, 9, 8, 7, 255, 12, 11, 10, 255}, 0},
      {"rgb8 colour", rgb, {30, 20, 10, 0, 3, 2, 1, 255}, 0},
      {"grey4 value", grey4, {51, 51, 51, 0, 255, 255, 255, 255}, 0},
      {"rgb16 colour", rgb16, {5, 3, 1, 0, 5, 3, 1, 255}, 0},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir_ / "trns.png";
    WritePng(path, c.spec);
    const Imported r = ImportFile(path);
    ASSERT_EQ(r.create, S_OK);
    ASSERT_EQ(r.import, S_OK);
    EXPECT_EQ(r.alphaDeep, c.alphaDeep);
    EXPECT_EQ(TopDown(r), c.expected);
  }
}

// A picture with distinct rows and columns, so that row order and pass placement show.
PngSpec Gradient(uint32_t w, uint32_t h, int colorType, int interlace) {
  PngSpec s = Make(w, h, colorType, 8, {});
  const int channels = colorType == PNG_COLOR_TYPE_RGBA         ? 4
                       : colorType == PNG_COLOR_TYPE_RGB        ? 3
                       : colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                : 1;
  // Going one column right adds 7, one row down 13 and one channel on 50, all modulo 256. Pixel x
  // = 2, y = 1, channel 1 is 14 + 13 + 50 = 77.
  for (uint32_t y = 0; y < h; ++y) {
    Bytes row;
    for (uint32_t x = 0; x < w; ++x) {
      for (int c = 0; c < channels; ++c)
        row.push_back(static_cast<uint8_t>(x * 7 + y * 13 + c * 50));
    }
    s.rows.push_back(row);
  }
  // For palette images the sample is an index that can be any byte, so all 256 entries are needed.
  // Only indexes 0 to 3 get an alpha below 255.
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    for (int i = 0; i < 256; ++i) {
      s.palette.push_back(
          {static_cast<png_byte>(i), static_cast<png_byte>(255 - i), static_cast<png_byte>(i * 3)});
    }
    s.paletteAlpha = {0, 10, 20, 30};
  }
  s.interlace = interlace;
  return s;
}

// libpng's simplified reader, asked for the same layout, is the independent decode.
Bytes SimplifiedDecode(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return {};
  // Must follow the begin call, which fills in the file's own format, and precede PNG_IMAGE_SIZE,
  // which computes the size from this field. The empty result returned on failure can't equal a
  // real image's pixels, so the comparison then fails.
  image.format = PNG_FORMAT_BGRA;
  Bytes out(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, out.data(), 0, nullptr) == 0) return {};
  return out;
}

TEST_F(PngImportTest, MatchesSimplifiedDecodeAndInterlacedTwin) {
  const int types[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_PALETTE,
                       PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGBA};
  // The sizes strain Adam7's 8x8 grid. 1x1 has pixels in the first pass only, 3x2 leaves several
  // passes empty, 9x17 and 33x5 run one pixel past a multiple of 8, and with 5 rows the third pass
  // holds a single row.
  const std::pair<uint32_t, uint32_t> sizes[] = {{1, 1}, {3, 2}, {9, 17}, {33, 5}};
  for (int type : types) {
    for (auto [w, h] : sizes) {
      SCOPED_TRACE(testing::Message() << "type " << type << " " << w << "x" << h);
      WritePng(dir_ / "plain.png", Gradient(w, h, type, PNG_INTERLACE_NONE));
      WritePng(dir_ / "adam7.png", Gradient(w, h, type, PNG_INTERLACE_ADAM7));
      const Imported plain = ImportFile(dir_ / "plain.png");
      const Imported adam7 = ImportFile(dir_ / "adam7.png");
      ASSERT_EQ(plain.import, S_OK);
      ASSERT_EQ(adam7.import, S_OK);
      EXPECT_EQ(TopDown(plain), SimplifiedDecode(dir_ / "plain.png"));
      // Both buffers share one row order, so they are compared directly. As plain has just been
      // checked against libpng's simplified reader, this ties the interlaced decode to it too.
      EXPECT_EQ(adam7.buffer, plain.buffer);
    }
  }
}

TEST_F(PngImportTest, DamagedFilesFailCleanlyAndCloseTheirFiles) {
  WritePng(dir_ / "good.png", Gradient(64, 64, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE));
  const Bytes good = vxtest::ReadFileBytes(dir_ / "good.png");
  vxtest::WriteFileBytes(dir_ / "empty.png", {});
  vxtest::WriteFileBytes(dir_ / "text.png", Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
  // Twenty bytes cover the 8-byte signature, the IHDR length and type, and the width, so the
  // header breaks off before the height.
  vxtest::WriteFileBytes(dir_ / "header_only.png", Bytes(good.begin(), good.begin() + 20));
  Bytes badIhdrCrc = good;
  // IHDR's 13 data bytes occupy offsets 16 to 28, so offset 29 is the first CRC byte. Flipping it
  // leaves the header values intact and spoils only the checksum.
  badIhdrCrc[29] ^= 0xFF;
  vxtest::WriteFileBytes(dir_ / "bad_ihdr_crc.png", badIhdrCrc);
  const std::vector<std::pair<const char*, fs::path>> rejected = {
      {"missing", dir_ / "missing.png"},
      {"empty", dir_ / "empty.png"},
      {"text", dir_ / "text.png"},
      {"cut in header", dir_ / "header_only.png"},
      {"IHDR CRC", dir_ / "bad_ihdr_crc.png"},
  };
  const size_t before = vxtest::OpenFileCount();
  for (const auto& [name, path] : rejected) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ImportFile(path).create, E_FAIL);
    // Checked after each file, so a handle left open is reported under the case that caused it.
    EXPECT_EQ(vxtest::OpenFileCount(), before);
  }
}

TEST_F(PngImportTest, CutInImageDataKeepsRowsBeforeTheDamage) {
  PngSpec spec = Gradient(64, 64, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE);
  spec.level = 0;  // stored deflate blocks: the cut falls at a known row
  WritePng(dir_ / "full.png", spec);
  const Bytes full = vxtest::ReadFileBytes(dir_ / "full.png");
  // A raw row is 1 filter byte plus 64 * 3 = 193 bytes. Uncompressed, three quarters of the file
  // holds roughly 48 of the 64 rows.
  vxtest::WriteFileBytes(dir_ / "cut.png", Bytes(full.begin(), full.begin() + full.size() * 3 / 4));
  const Imported whole = ImportFile(dir_ / "full.png");
  const size_t before = vxtest::OpenFileCount();
  const Imported cut = ImportFile(dir_ / "cut.png");
  EXPECT_EQ(vxtest::OpenFileCount(), before);
  ASSERT_EQ(cut.create, S_OK);
  EXPECT_EQ(cut.import, E_FAIL);
  const size_t rowBytes = 64 * 4;
  // The end of the buffer holds the top of the picture. Sixteen rows lie well before the cut, so
  // they must match the undamaged import.
  const Bytes top(whole.buffer.end() - 16 * rowBytes, whole.buffer.end());
  EXPECT_EQ(Bytes(cut.buffer.end() - 16 * rowBytes, cut.buffer.end()), top);
  // The buffer's first row is the picture's last, which lies beyond the cut. It must still hold
  // the poison: a failed import neither clears nor fills it.
  EXPECT_EQ(Bytes(cut.buffer.begin(), cut.buffer.begin() + rowBytes), Bytes(rowBytes, 0xCD));
}

TEST_F(PngImportTest, ReleaseWithoutImportAndSecondImport) {
  WritePng(dir_ / "a.png", Gradient(8, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_ADAM7));
  const size_t before = vxtest::OpenFileCount();
  comrt::Bstr name(vxtest::Wide(dir_ / "a.png"));
  IZUZavezImport* raw = nullptr;
  ASSERT_EQ(MakeCreator()->Create(name.Get(), &raw), S_OK);
  // Create opens the file and the image keeps it open until it is imported or released.
  EXPECT_EQ(vxtest::OpenFileCount(), before + 1);
  // Zero shows that the caller held the only reference, so this call destroys the image and closes
  // its file.
  EXPECT_EQ(raw->Release(), 0u);
  EXPECT_EQ(vxtest::OpenFileCount(), before);

  ASSERT_EQ(MakeCreator()->Create(name.Get(), &raw), S_OK);
  auto image = comrt::ComPtr<IZUZavezImport>::Attach(raw);
  Bytes buffer(8 * 8 * 4);
  EXPECT_EQ(image->Import(buffer.data(), static_cast<LONG>(buffer.size())), S_OK);
  // An image can be imported once; a second call fails even with a buffer that was good the first
  // time.
  EXPECT_EQ(image->Import(buffer.data(), static_cast<LONG>(buffer.size())), E_FAIL);
}

// Corpus outcomes of the damaged files; "R|XI" where libpng's finding point decides.
const std::map<std::string, std::set<std::string>>& BadOutcomes() {
  static const std::map<std::string, std::set<std::string>> outcomes = {
      {"png/bad/libspng/badcrc.png", {"XI"}},
      {"png/bad/libspng/badadler.png", {"R", "XI"}},
      {"png/bad/libspng/bad_iCCP.png", {"X"}},
      {"png/bad/libspng/empty_ancillary_chunks.png", {"R"}},
      {"png/bad/libspng/huge_IDAT.png", {"X", "XI"}},
      {"png/bad/libspng/invalid_gray_alpha_sbit.png", {"XI"}},
      {"png/bad/libspng/missing_plte.png", {"X"}},
      {"png/bad/libspng/zero_gama.png", {"X", "XI"}},
      {"png/bad/libspng/zero_width.png", {"X"}},
      {"png/bad/pngsuite/xdtn0g01.png", {"X", "XI"}},
      {"png/bad/pngsuite/xcsn0g01.png", {"XI"}},
  };
  return outcomes;
}

std::string Outcome(const Imported& r) {
  // "X" is refused at Create, "XI" created but failed in Import, "R" read in full.
  if (r.create != S_OK) return "X";
  return r.import == S_OK ? "R" : "XI";
}

TEST_F(PngImportTest, CorpusMatchesReferenceOrFailsCleanly) {
  const fs::path corpus = vxtest::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "no corpus";
  const auto references = vxtest::LoadReferences("rules");
  int good = 0;
  int bad = 0;
  for (const auto& entry : fs::recursive_directory_iterator(corpus / "png")) {
    if (entry.path().extension() != ".png") continue;
    const std::string key = fs::relative(entry.path(), corpus).generic_string();
    SCOPED_TRACE(key);
    const Imported r = ImportFile(entry.path());
    if (key.starts_with("png/bad/")) {
      ++bad;
      const auto found = BadOutcomes().find(key);
      // A damaged file without an entry in BadOutcomes must be refused at Create, so a new bad
      // corpus file needs an entry only if it gets further.
      const std::set<std::string> allowed =
          found != BadOutcomes().end() ? found->second : std::set<std::string>{"X"};
      EXPECT_TRUE(allowed.count(Outcome(r))) << "outcome " << Outcome(r);
      continue;
    }
    ++good;
    const auto ref = references.find(key);
    ASSERT_NE(ref, references.end());
    ASSERT_TRUE(ref->second.readable);
    ASSERT_EQ(r.create, S_OK);
    ASSERT_EQ(r.import, S_OK);
    EXPECT_EQ(r.width, ref->second.width);
    EXPECT_EQ(r.height, ref->second.height);
    // The hash covers the buffer as imported, bottom row first and without TopDown, so the
    // references depend on that row order. A row left poisoned would change it as well.
    EXPECT_EQ(vxtest::Sha256Hex(r.buffer.data(), r.buffer.size()), ref->second.sha256);
  }
  // Without these counts an empty or misplaced corpus folder would pass with nothing checked.
  EXPECT_GT(good, 0);
  EXPECT_GT(bad, 0);
}

TEST_F(PngImportTest, CorpusInterlacedTwinsImportIdentically) {
  const fs::path suite = vxtest::CorpusDir() / "png" / "pngsuite";
  if (!fs::exists(suite)) GTEST_SKIP() << "no corpus";
  int pairs = 0;
  for (const auto& entry : fs::directory_iterator(suite)) {
    std::string name = entry.path().filename().string();
    // PngSuite names have 8 characters plus ".png", with 'i' or 'n' in fourth place for interlaced
    // or not: basi0g01.png pairs with basn0g01.png. Files without such a twin are passed over.
    if (name.size() != 12 || name[3] != 'i') continue;
    std::string twin = name;
    twin[3] = 'n';
    if (!fs::exists(suite / twin)) continue;
    SCOPED_TRACE(name);
    const Imported a = ImportFile(entry.path());
    const Imported b = ImportFile(suite / twin);
    ASSERT_EQ(a.import, S_OK);
    ASSERT_EQ(b.import, S_OK);
    EXPECT_EQ(a.buffer, b.buffer);
    ++pairs;
  }
  EXPECT_GT(pairs, 0);
}

}  // namespace

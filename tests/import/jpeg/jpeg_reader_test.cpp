// JPEG reading against libjpeg called directly, over fixtures encoded in the test, and over
// the public corpus.
#include "import/jpeg/jpeg_reader.h"

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/memory_jpeg_compressor.h"
#include "tests/support/read_back.h"
#include "tests/support/same_bytes.h"
#include "tests/support/test_support.h"
#include "tests/support/thrown.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One fixture recipe; a test names just the fields it changes, in declaration order as designated
// initializers require. The default 19 x 13 is deliberately awkward for the decoder: with 2x2 luma
// sampling an MCU covers 16 x 16 pixels, so neither side fills whole MCUs and the edge padding has
// to be cropped.
struct Encoding {
  int width = 19;
  int height = 13;
  J_COLOR_SPACE input = JCS_RGB;  // JCS_GRAYSCALE, JCS_RGB, JCS_CMYK or JCS_UNKNOWN (2 components)
  J_COLOR_SPACE stored = JCS_YCbCr;
  int lumaH = 2, lumaV = 2;  // sampling of the first component
  bool progressive = false;
  bool adobe = true;  // CMYK only: keep libjpeg's Adobe marker
  // Counted in MCUs between restart markers; 0 writes none.
  int restart = 0;
  int quality = 90;
};

// The result serves both as input_components and as the bytes per pixel of the source rows, so it
// has to agree with the colour space handed to libjpeg. The default branch covers the
// three-component spaces.
int Components(J_COLOR_SPACE cs) {
  switch (cs) {
    case JCS_GRAYSCALE:
      return 1;
    case JCS_CMYK:
      return 4;
    case JCS_UNKNOWN:
      return 2;
    default:
      return 3;
  }
}

// A deterministic picture with edges and gradients, so that every stage of the decoder shows.
Bytes Picture(int width, int height, int components) {
  Bytes p(static_cast<size_t>(width) * height * components);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < components; ++c) {
        // The masked sum wraps, which gives the hard edges, and the last term adds 90 on alternate
        // 4 x 3 tiles. For x = 4, y = 0, c = 1 it is 148 + 0 + 71 + 90 = 309, and 309 & 255 = 53.
        const int v = (x * 37 + y * 11 + c * 71 + ((x / 4 + y / 3) % 2) * 90) & 255;
        p[(static_cast<size_t>(y) * width + x) * components + c] = static_cast<uint8_t>(v);
      }
    }
  }
  return p;
}

// Compresses in memory, from Picture() or from the caller's pixels. Those must be top-down,
// tightly packed and width * height * Components(input) bytes long, since the size is not checked
// here.
Bytes EncodeJpeg(const Encoding& e, const Bytes* pixels = nullptr) {
  vxtest::MemoryJpegCompressor jpeg;
  const j_compress_ptr c = jpeg.get();
  const int comps = Components(e.input);
  c->image_width = e.width;
  c->image_height = e.height;
  c->input_components = comps;
  c->in_color_space = e.input;
  // The defaults depend on in_color_space, so that is set first. The call also resets the other
  // compression parameters, so each override has to come after it.
  jpeg_set_defaults(c);
  jpeg_set_colorspace(c, e.stored);
  // jpeg_set_colorspace turns the Adobe marker on for CMYK, so the choice must follow it. Other
  // colour spaces keep whatever marker libjpeg selects.
  if (e.stored == JCS_CMYK) c->write_Adobe_marker = e.adobe;
  jpeg_set_quality(c, e.quality, TRUE);
  // jpeg_set_colorspace fills in comp_info, so sampling set earlier would be lost. The other
  // components stay as that call left them, which is 1x1 for YCbCr chroma; 2x2 here therefore
  // means 4:2:0, 2x1 means 4:2:2 and 1x1 means 4:4:4.
  c->comp_info[0].h_samp_factor = e.lumaH;
  c->comp_info[0].v_samp_factor = e.lumaV;
  c->restart_interval = e.restart;
  // The scan script is built from the component count and the stored colour space, so both must be
  // settled by now.
  if (e.progressive) jpeg_simple_progression(c);
  jpeg_start_compress(c, TRUE);
  // A named local keeps the generated picture alive for as long as src refers to it.
  const Bytes own = pixels == nullptr ? Picture(e.width, e.height, comps) : Bytes();
  const Bytes& src = pixels == nullptr ? own : *pixels;
  while (c->next_scanline < c->image_height) {
    // The cast is needed because JSAMPROW points to non-const samples; the compressor just reads
    // them.
    JSAMPROW row =
        const_cast<uint8_t*>(src.data()) + static_cast<size_t>(c->next_scanline) * e.width * comps;
    // Advances next_scanline, which is what ends the loop.
    jpeg_write_scanlines(c, &row, 1);
  }
  // Flushes the remaining data and writes the end marker, so the bytes may be taken only
  // afterwards.
  jpeg_finish_compress(c);
  return jpeg.Bytes();
}

// libjpeg's own decode with its defaults, through the alpha-filling extended colour space,
// laid out bottom-up like the image buffer.
Bytes ReferenceDecode(const Bytes& file, int* width, int* height) {
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  // The standard error_exit ends the process, so this decoder is meant for well-formed fixtures;
  // ReferenceOutcome is the one that survives damage.
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, file.data(), file.size());
  jpeg_read_header(&d, TRUE);
  // jpeg_read_header chooses a default output space, so the override belongs after it and before
  // jpeg_start_decompress, which fixes the output format.
  d.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&d);
  *width = static_cast<int>(d.output_width);
  *height = static_cast<int>(d.output_height);
  Bytes buffer(static_cast<size_t>(*width) * *height * 4);
  while (d.output_scanline < d.output_height) {
    // Rows arrive top first and are stored from the end: with height 13, scanline 0 goes to row 12
    // and scanline 12 to row 0.
    JSAMPROW row =
        buffer.data() + static_cast<size_t>(d.output_height - 1 - d.output_scanline) * *width * 4;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return buffer;
}

// libjpeg on a damaged file, reading every row as the importer does (it never finishes the
// decompression, so errors that the library finds only after the last row do not count).
struct Guarded {
  // Must stay the first member: GuardedExit gets a pointer to this field and casts it back to the
  // enclosing Guarded.
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return, so control jumps back to the setjmp in
// ReferenceOutcome.
void GuardedExit(j_common_ptr c) { std::longjmp(reinterpret_cast<Guarded*>(c->err)->jump, 1); }

// The dividing line is the return of jpeg_start_decompress: an error before it counts as rejected
// at open, a later one as failed in the rows.
enum class Outcome { RejectedAtOpen, FailedInRows, AllRows };

// buffer is left empty for four-component files, which libjpeg hands out unconverted.
Outcome ReferenceOutcome(const Bytes* file, Bytes* buffer) {
  jpeg_decompress_struct d;
  Guarded err;
  d.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = GuardedExit;
  // Damaged files raise warnings, which the standard handler would print to stderr.
  err.pub.output_message = [](j_common_ptr) {};
  jpeg_create_decompress(&d);
  // Changed between setjmp and longjmp, so without volatile its value after the jump would be
  // indeterminate and the two failure outcomes could be confused.
  volatile bool started = false;
  // Reached a second time, with a non-zero result, when GuardedExit jumps; the decompressor is
  // released here because the normal path below was abandoned.
  if (setjmp(err.jump) != 0) {
    jpeg_destroy_decompress(&d);
    return started ? Outcome::FailedInRows : Outcome::RejectedAtOpen;
  }
  jpeg_mem_src(&d, file->data(), file->size());
  jpeg_read_header(&d, TRUE);
  // The default output space is RGB or grey for files that libjpeg can also deliver as BGRA. CMYK
  // output has no such conversion, so its rows stay as they are.
  const bool comparable = d.out_color_space == JCS_RGB || d.out_color_space == JCS_GRAYSCALE;
  if (comparable) d.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&d);
  started = true;
  // Four bytes a pixel suits BGRA and unconverted four-component rows alike.
  buffer->assign(static_cast<size_t>(d.output_width) * d.output_height * 4, 0);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = buffer->data() + static_cast<size_t>(d.output_height - 1 - d.output_scanline) *
                                        d.output_width * 4;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_destroy_decompress(&d);
  if (!comparable) buffer->clear();
  return Outcome::AllRows;
}

using vxtest::ReadOutcome;

ReadOutcome ReadFile(const std::filesystem::path& path) {
  return vxtest::ReadWith<vx::JpegReader>(path);
}

// Goes through a real file because the reader opens a path. The temporary directory lives until
// ReadFile has returned.
ReadOutcome ReadBytes(const Bytes& bytes) {
  vxtest::TempDir dir;
  const auto path = dir / "fixture.jpg";
  vxtest::WriteFileBytes(path, bytes);
  return ReadFile(path);
}

// Each row encodes one variant, decodes it with libjpeg and with the importer, and demands
// identical bytes, not merely similar colours. The expected size also comes from libjpeg, so the
// table states none.
TEST(JpegRead, MatchesLibjpegOnTheSameFile) {
  struct Row {
    const char* name;
    Encoding e;
  };
  std::vector<Row> rows;
  rows.push_back({"baseline 4:2:0", {}});
  rows.push_back({"baseline 4:4:4", {.lumaH = 1, .lumaV = 1}});
  rows.push_back({"baseline 4:2:2", {.lumaH = 2, .lumaV = 1}});
  rows.push_back({"progressive 4:2:0", {.progressive = true}});
  rows.push_back({"restart interval 1", {.restart = 1}});
  rows.push_back(
      {"grey", {.input = JCS_GRAYSCALE, .stored = JCS_GRAYSCALE, .lumaH = 1, .lumaV = 1}});
  // Leaves the 2x2 factors on a single component, where there is no chroma for them to be relative
  // to; the picture must still come out at full size.
  rows.push_back({"grey progressive 2x2",
                  {.input = JCS_GRAYSCALE, .stored = JCS_GRAYSCALE, .progressive = true}});
  rows.push_back({"RGB-coded", {.stored = JCS_RGB, .lumaH = 1, .lumaV = 1}});
  rows.push_back({"1x1", {.width = 1, .height = 1}});
  rows.push_back({"1000x1 grey",
                  {.width = 1000,
                   .height = 1,
                   .input = JCS_GRAYSCALE,
                   .stored = JCS_GRAYSCALE,
                   .lumaH = 1,
                   .lumaV = 1}});
  rows.push_back({"1x300", {.width = 1, .height = 300}});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Bytes file = EncodeJpeg(row.e);
    int w = 0, h = 0;
    const Bytes expected = ReferenceDecode(file, &w, &h);
    const ReadOutcome got = ReadBytes(file);
    ASSERT_TRUE(got.opened);
    EXPECT_TRUE(got.read);
    EXPECT_EQ(got.width, w);
    EXPECT_EQ(got.height, h);
    EXPECT_EQ(got.alphaDeep, 0);
    EXPECT_TRUE(vxtest::SameBytes(got.buffer, expected));
  }
}

TEST(JpegRead, TopRowOfThePictureLandsInTheLastBufferRow) {
  // The red and black halves meet at row 8, a block boundary when sampling is 1x1, so each 8 x 8
  // block is flat and no ringing blurs the edge.
  Encoding e{.width = 16, .height = 16, .lumaH = 1, .lumaV = 1, .quality = 100};
  Bytes pixels(16 * 16 * 3, 0);
  // The first 16 * 8 = 128 pixels are the top eight rows; index i * 3 is the red sample of pixel
  // i.
  for (int i = 0; i < 16 * 8; ++i) pixels[i * 3] = 255;  // top half red, bottom half black
  const ReadOutcome got = ReadBytes(EncodeJpeg(e, &pixels));
  ASSERT_TRUE(got.read);
  // Row 15 starts at byte 15 * 16 * 4 = 960. Pixels are B, G, R, A, so index 2 is red and index 3
  // alpha; the colour limits leave room for YCbCr rounding.
  const uint8_t* last = &got.buffer[15 * 16 * 4];
  const uint8_t* first = &got.buffer[0];
  EXPECT_GT(last[2], 240);  // red
  EXPECT_LT(last[0], 16);
  EXPECT_LT(first[2], 16);
  EXPECT_EQ(last[3], 255);
}

// Progressive mode reorders how the same quantised coefficients are coded and loses nothing, so
// both files must decode to identical bytes.
TEST(JpegRead, ProgressiveImportsLikeItsBaselineTwin) {
  for (J_COLOR_SPACE cs : {JCS_RGB, JCS_GRAYSCALE}) {
    SCOPED_TRACE(cs);
    Encoding e{.width = 45,
               .height = 29,
               .input = cs,
               .stored = cs == JCS_RGB ? JCS_YCbCr : JCS_GRAYSCALE};
    const ReadOutcome baseline = ReadBytes(EncodeJpeg(e));
    e.progressive = true;
    const Bytes progressiveFile = EncodeJpeg(e);
    const ReadOutcome progressive = ReadBytes(progressiveFile);
    ASSERT_TRUE(baseline.read);
    ASSERT_TRUE(progressive.read);
    EXPECT_TRUE(vxtest::SameBytes(baseline.buffer, progressive.buffer));
  }
}

TEST(JpegRead, FourComponentFilesConvertByTheirAdobeMarker) {
  // Flat samples at quality 100 come back exactly, so the expected colours are exact.
  struct Row {
    const char* name;
    bool adobe;
    uint8_t blue, green, red;
  };
  // With the marker, blue is 50 * 128 / 255 = 25.1, green 100 * 128 / 255 = 50.2 and red 200 * 128
  // / 255 = 100.4. Without it, blue is 205 * 127 / 255 = 102.1, green 155 * 127 / 255 = 77.2 and
  // red 55 * 127 / 255 = 27.4. Each is rounded to the nearest integer.
  const Row rows[] = {
      // stored C 200, M 100, Y 50, K 128
      {"Adobe: inverted CMYK", true, 25, 50, 100},   // Y*K/255, M*K/255, C*K/255 rounded
      {"no Adobe: plain CMYK", false, 102, 77, 27},  // (255-Y)(255-K)/255 ...
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Encoding e{.width = 16,
               .height = 8,
               .input = JCS_CMYK,
               .stored = JCS_CMYK,
               .lumaH = 1,
               .lumaV = 1,
               .adobe = row.adobe,
               .quality = 100};
    Bytes pixels;
    for (int i = 0; i < 16 * 8; ++i) pixels.insert(pixels.end(), {200, 100, 50, 128});
    const ReadOutcome got = ReadBytes(EncodeJpeg(e, &pixels));
    ASSERT_TRUE(got.opened);
    ASSERT_TRUE(got.read);
    EXPECT_EQ(got.alphaDeep, 0);
    for (size_t i = 0; i < got.buffer.size(); i += 4) {
      ASSERT_EQ(got.buffer[i], row.blue) << i;
      ASSERT_EQ(got.buffer[i + 1], row.green) << i;
      ASSERT_EQ(got.buffer[i + 2], row.red) << i;
      ASSERT_EQ(got.buffer[i + 3], 255) << i;
    }
  }
}

// jpeg_write_tables emits an abbreviated stream: quantisation and Huffman tables between the start
// and end markers, with no frame or scan. It is valid JPEG syntax that holds no picture.
Bytes TablesOnly() {
  vxtest::MemoryJpegCompressor jpeg;
  const j_compress_ptr c = jpeg.get();
  c->image_width = 8;
  c->image_height = 8;
  c->input_components = 3;
  c->in_color_space = JCS_RGB;
  jpeg_set_defaults(c);
  jpeg_write_tables(c);
  return jpeg.Bytes();
}

// Cuts the file just before its first start-of-scan marker, keeping the headers.
Bytes CutBeforeFirstScan(Bytes file) {
  // Writing the bound as i + 1 < size keeps the two-byte look-ahead inside the buffer and also
  // copes with an empty file. Without a match the bytes come back unchanged.
  for (size_t i = 0; i + 1 < file.size(); ++i) {
    if (file[i] == 0xFF && file[i + 1] == 0xDA) {
      file.resize(i);
      break;
    }
  }
  return file;
}

TEST(JpegRead, RefusesAtOpenAndClosesTheFile) {
  const std::string text = "this is not a picture at all\n";
  struct Row {
    const char* name;
    Bytes bytes;
  };
  const Row rows[] = {
      {"empty file", {}},
      {"text file", Bytes(text.begin(), text.end())},
      {"tables only", TablesOnly()},
      {"cut before the first scan", CutBeforeFirstScan(EncodeJpeg({}))},
      {"two components",
       EncodeJpeg({.input = JCS_UNKNOWN, .stored = JCS_UNKNOWN, .lumaH = 1, .lumaV = 1})},
  };
  // Taken before any read, so a handle left open by one refused file shows up in that file's own
  // row.
  const size_t before = vxtest::OpenFileCount();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(ReadBytes(row.bytes).opened);
    EXPECT_EQ(vxtest::OpenFileCount(), before);
  }
  vxtest::TempDir dir;
  EXPECT_FALSE(ReadFile(dir / "missing.jpg").opened);
}

TEST(JpegRead, NullNameFailsAtOpen) {
  vx::JpegReader reader;
  EXPECT_EQ(vxtest::Thrown<Errors>([&] { reader.Open(nullptr); }), ERR_OPEN);
}

TEST(JpegRead, FileCutInsideItsScanIsFinishedByTheLibrary) {
  for (bool progressive : {false, true}) {
    SCOPED_TRACE(progressive ? "progressive" : "baseline");
    Bytes file = EncodeJpeg({.width = 64, .height = 64, .progressive = progressive});
    // The headers sit at the front, so dropping the last third removes coded data; libjpeg then
    // supplies an end marker itself and still delivers all the rows.
    file.resize(file.size() * 2 / 3);
    // Has to exist before the read starts, and Finish() comes after it, so that everything printed
    // in between is caught.
    vxtest::StderrCapture stderrText;
    const ReadOutcome got = ReadBytes(file);
    // libjpeg warns of the early end; the warning must not reach the host's stderr.
    EXPECT_EQ(stderrText.Finish(), "");
    ASSERT_TRUE(got.opened);
    EXPECT_TRUE(got.read);
    EXPECT_EQ(got.width, 64);
  }
}

TEST(JpegRead, SecondReadFailsAndLeavesTheBufferAlone) {
  vxtest::TempDir dir;
  const auto path = dir / "twice.jpg";
  vxtest::WriteFileBytes(path, EncodeJpeg({}));
  vx::JpegReader reader;
  reader.Open(vxtest::Wide(path).c_str());
  // 19 and 13 are the defaults of Encoding, and they size the buffer below.
  EXPECT_EQ(reader.width(), 19);
  EXPECT_EQ(reader.height(), 13);
  Bytes buffer(19 * 13 * 4);
  reader.ReadImage(buffer.data());
  // A fill pattern rather than zeros, so that even a partial write by the failing second read
  // would show.
  Bytes again(buffer.size(), 0xAB);
  EXPECT_EQ(vxtest::Thrown<Errors>([&] { reader.ReadImage(again.data()); }), ERR_READ);
  EXPECT_TRUE(vxtest::SameBytes(again, Bytes(buffer.size(), 0xAB)));
}

TEST(JpegRead, CorpusImportsAsTheRulesSay) {
  if (vxtest::CorpusDir().empty()) GTEST_SKIP() << "no corpus";
  const auto rules = vxtest::LoadReferences("rules");
  const auto djpeg = vxtest::LoadReferences("djpeg");
  int files = 0;
  for (const auto& [path, ruleRef] : rules) {
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    if (path.rfind("jpeg/", 0) != 0) continue;
    const bool bad = path.rfind("jpeg/bad/", 0) == 0;
    const auto found = djpeg.find(path);
    // For damaged files djpeg's own result takes precedence where there is one; the rest follow
    // the rules reference.
    const vxtest::Reference& ref = bad && found != djpeg.end() ? found->second : ruleRef;
    SCOPED_TRACE(path);
    ++files;
    const ReadOutcome got = ReadFile(vxtest::CorpusDir() / path);
    if (ref.readable) {
      ASSERT_TRUE(got.opened);
      EXPECT_TRUE(got.read);
      EXPECT_EQ(got.width, ref.width);
      EXPECT_EQ(got.height, ref.height);
      EXPECT_EQ(vxtest::Sha256Hex(got.buffer.data(), got.buffer.size()), ref.sha256);
    } else {
      // djpeg also fails when the damage lies after the last row; the importer does not look
      // there, so libjpeg reading the same rows decides.
      const Bytes file = vxtest::ReadFileBytes(vxtest::CorpusDir() / path);
      Bytes expected;
      const Outcome outcome = ReferenceOutcome(&file, &expected);
      // When libjpeg gets through all the rows the importer must too, with equal pixels where they
      // can be compared. A failure at open or in the rows both require that the read did not
      // succeed.
      if (outcome == Outcome::AllRows) {
        EXPECT_TRUE(got.read);
        if (!expected.empty()) {
          EXPECT_TRUE(vxtest::SameBytes(got.buffer, expected));
        }
      } else {
        EXPECT_FALSE(got.read);
      }
    }
  }
  // Keeps the test from passing on an empty or badly truncated reference list.
  EXPECT_GT(files, 100);
}

}  // namespace

namespace {

// Tiny progressive files that declare a huge picture: libjpeg would hold the whole image's
// coefficients from Create on; past its memory budget the file is refused instead.
TEST(JpegRead, ADeclaredHugeProgressivePictureIsRefusedAtOpen) {
  const std::filesystem::path crashers =
      std::filesystem::path(VX_SOURCE_DIR) / "tests/crashers/jpeg_import";
  for (const char* file : {"huge-progressive-oom.jpg", "declared-60000-square-progressive.jpg"}) {
    SCOPED_TRACE(file);
    EXPECT_FALSE(ReadFile(crashers / file).opened);
  }
}

}  // namespace

namespace {

// djpeg's picture of a file at scale num/8 (-scale), as B, G, R, 255 rows bottom-up; empty
// when djpeg fails.
Bytes DjpegScaled(const std::filesystem::path& file, int num, int* width, int* height) {
  // Written beside the input, so it disappears with the caller's temporary directory.
  const std::filesystem::path out = file.string() + ".pnm";
  if (vxtest::RunCommand("djpeg -scale " + std::to_string(num) + "/8 -pnm '" + file.string() +
                         "' > '" + out.string() + "'") != 0)
    return {};
  const Bytes pnm = vxtest::ReadFileBytes(out);
  // "P5" or "P6", width, height, 255, one white-space byte, then the samples.
  std::string header(pnm.begin(), pnm.begin() + std::min<size_t>(pnm.size(), 40));
  int maxValue = 0, used = 0;
  char kind = 0;
  // %n is not counted in the return value, hence 4. It stores the characters consumed up to the
  // end of the maximum value: 12 for "P6", "26 20" and "255" on separate lines, which puts the
  // first sample at offset 13.
  if (std::sscanf(header.c_str(), "P%c %d %d %d%n", &kind, width, height, &maxValue, &used) != 4)
    return {};
  const int comps = kind == '5' ? 1 : 3;
  const uint8_t* samples = pnm.data() + used + 1;
  Bytes buffer(static_cast<size_t>(*width) * *height * 4);
  for (int y = 0; y < *height; ++y) {
    for (int x = 0; x < *width; ++x) {
      const uint8_t* s = samples + (static_cast<size_t>(y) * *width + x) * comps;
      uint8_t* d = buffer.data() + (static_cast<size_t>(*height - 1 - y) * *width + x) * 4;
      // Swaps R, G, B to B, G, R. For grey, comps is 1 and all three indexes become 0, so the one
      // sample is repeated.
      d[0] = s[comps - 1];
      d[1] = s[comps == 1 ? 0 : 1];
      d[2] = s[0];
      d[3] = 255;
    }
  }
  return buffer;
}

// A request gives the smallest m/8 of the 203 x 157 picture that is at least as large on both
// sides (ceil(203 m / 8) x ceil(157 m / 8)), and the rows are djpeg's at that scale; a later
// request replaces an earlier one.
TEST(JpegRead, ScaledReadMatchesDjpegAtTheSmallestScaleAtOrAboveTheRequest) {
  struct Row {
    const char* name;
    Encoding e;
    int wantWidth, wantHeight;  // the request (a first one before it, when first > 0)
    int scale;                  // m of m/8, reasoned from the sizes above
    int first = 0;
  };
  const Encoding colour{.width = 203, .height = 157};
  const Encoding grey{.width = 203,
                      .height = 157,
                      .input = JCS_GRAYSCALE,
                      .stored = JCS_GRAYSCALE,
                      .lumaH = 1,
                      .lumaV = 1};
  const Encoding progressive{.width = 203, .height = 157, .progressive = true};
  const Encoding sampled422{.width = 203, .height = 157, .lumaH = 2, .lumaV = 1};
  // For the request 100 x 1, m = 3 gives a width of 77, too small, and m = 4 gives 102, so 4 is
  // expected. For 60 x 60, m = 3 gives 77 x 59, where the height falls one short, so again 4.
  const Row rows[] = {
      {"exactly an eighth", colour, 26, 20, 1},
      {"one pixel more than an eighth", colour, 27, 20, 2},
      {"the width decides", colour, 100, 1, 4},
      {"the height decides", colour, 1, 150, 8},
      {"seven eighths", colour, 177, 1, 7},
      {"three eighths, grey", grey, 70, 50, 3},
      {"three eighths", colour, 70, 50, 3},
      {"six eighths", colour, 150, 100, 6},
      {"progressive, a quarter", progressive, 50, 39, 2},
      {"4:2:2, five eighths", sampled422, 120, 90, 5},
      {"a larger request after a smaller one", colour, 60, 60, 4, 10},
      {"a smaller request after a larger one", colour, 10, 10, 1, 190},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    vxtest::TempDir dir;
    const auto path = dir / "scaled.jpg";
    vxtest::WriteFileBytes(path, EncodeJpeg(row.e));
    int w = 0, h = 0;
    const Bytes expected = DjpegScaled(path, row.scale, &w, &h);
    ASSERT_FALSE(expected.empty());
    // Adding 7 before the integer division rounds up: 203 * 4 + 7 = 819, and 819 / 8 = 102. This
    // confirms djpeg's size against the table before the reader is judged by it.
    ASSERT_EQ(w, (203 * row.scale + 7) / 8);
    ASSERT_EQ(h, (157 * row.scale + 7) / 8);
    vx::JpegReader reader;
    reader.Open(vxtest::Wide(path).c_str());
    // The earlier request is square, and 190 is more than the picture's height of 157, so that row
    // also starts from a request no scale can meet.
    if (row.first > 0) reader.ScaleTo(row.first, row.first);
    reader.ScaleTo(row.wantWidth, row.wantHeight);
    // width() and height() go on reporting the full picture; the delivered sizes are what the
    // buffer must be sized by.
    EXPECT_EQ(reader.width(), 203);
    EXPECT_EQ(reader.height(), 157);
    ASSERT_EQ(reader.deliveredWidth(), w);
    ASSERT_EQ(reader.deliveredHeight(), h);
    // Prefilled so that bytes the reader fails to write differ from the expected picture, whose
    // alpha is 255 throughout.
    Bytes got(expected.size(), 0xCD);
    reader.ReadImage(got.data());
    EXPECT_TRUE(vxtest::SameBytes(got, expected));
  }
}

// Rows already read cannot be read again at another scale: the request keeps what it has.
TEST(JpegRead, ARequestAfterTheFirstRowKeepsTheScale) {
  vxtest::TempDir dir;
  const auto path = dir / "started.jpg";
  vxtest::WriteFileBytes(path, EncodeJpeg({.width = 64, .height = 48}));
  vx::JpegReader reader;
  reader.Open(vxtest::Wide(path).c_str());
  // Exactly half of 64 x 48, so m = 4 and the buffer below fits the delivered rows.
  reader.ScaleTo(32, 24);
  Bytes buffer(32 * 24 * 4);
  reader.ReadImage(buffer.data());
  // Before reading, this request would have selected one eighth, 8 x 6; now the delivered size
  // must stay at 32 x 24.
  reader.ScaleTo(8, 6);
  EXPECT_EQ(reader.deliveredWidth(), 32);
  EXPECT_EQ(reader.deliveredHeight(), 24);
}

}  // namespace

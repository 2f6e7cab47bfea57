// JPEG writing: files compared with libjpeg compressing the same rows with the same
// parameters, the settings as they show in the file, the picture read back, and the failure
// paths.
#include "export/jpeg/jpeg_writer.h"

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "export/jpeg/jpeg_encoder.h"
#include "import/jpeg/jpeg_reader.h"
#include "tests/export/jpeg/jpeg_setting_rows.h"
#include "tests/support/memory_jpeg_compressor.h"
#include "tests/support/read_back.h"
#include "tests/support/same_bytes.h"
#include "tests/support/test_support.h"
#include "tests/support/thrown.h"

namespace {

using Bytes = std::vector<uint8_t>;
using vxtest::kSettingRows;
using vxtest::SettingsRow;

// A buffer with edges and gradients and alpha that varies.
Bytes Picture(int width, int height, bool opaque) {
  // Four bytes per pixel in the order B, G, R, A, rows bottom first. The cast makes the product
  // size_t rather than int.
  Bytes p(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* px = &p[(static_cast<size_t>(y) * width + x) * 4];
      px[0] = static_cast<uint8_t>(x * 13 + y * 3);
      // Green jumps by 200 between blocks 5 pixels wide and 4 high, which gives hard edges: in row
      // 0, x = 4 gives 4 and x = 5 gives 205. Sums over 255 wrap.
      px[1] = static_cast<uint8_t>(((x / 5 + y / 4) % 2) * 200 + x);
      px[2] = static_cast<uint8_t>(255 - y * 7);
      // Varying alpha is x * y modulo 256, so it is 0 along the first row and column. The colours
      // don't depend on opaque, so two pictures of one size differ in alpha alone.
      px[3] = opaque ? 255 : static_cast<uint8_t>(x * y);
    }
  }
  return p;
}

// libjpeg compressing the buffer's rows, top first, with the exporter's parameters.
Bytes ReferenceEncode(const Bytes& buffer, int width, int height, const vx::JpegEncoderParams& p) {
  // The order of the calls matters. jpeg_set_defaults reads the input colour space and resets the
  // other parameters, so it comes after the one and before the rest. jpeg_simple_progression
  // builds its scan script from the components, so the switch to grey has to come first.
  vxtest::MemoryJpegCompressor jpeg;
  const j_compress_ptr c = jpeg.get();
  c->image_width = width;
  c->image_height = height;
  c->input_components = 4;
  // The X in BGRX marks a byte that libjpeg skips, so the reference never looks at alpha.
  c->in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(c);
  // TRUE caps the quantization values at 255 so that they fit the 8-bit tables of a baseline file.
  jpeg_set_quality(c, p.quality, p.baseline ? TRUE : FALSE);
  c->dct_method = p.dctMethod == vx::JPEG_DCT_IFAST   ? JDCT_IFAST
                  : p.dctMethod == vx::JPEG_DCT_FLOAT ? JDCT_FLOAT
                                                      : JDCT_ISLOW;
  if (p.grayscale) jpeg_set_colorspace(c, JCS_GRAYSCALE);
  if (p.optimize) c->optimize_coding = TRUE;
  if (p.progressive) jpeg_simple_progression(c);
  c->smoothing_factor = p.smoothingFactor;
  jpeg_start_compress(c, TRUE);
  // The buffer holds the bottom row first and libjpeg wants the top row first, so the rows are
  // handed over from the last to the first.
  for (int y = height - 1; y >= 0; --y) {
    JSAMPROW row = const_cast<uint8_t*>(buffer.data()) + static_cast<size_t>(y) * width * 4;
    jpeg_write_scanlines(c, &row, 1);
  }
  jpeg_finish_compress(c);
  // Take the bytes only after jpeg_finish_compress, which writes out what is still buffered and
  // the end marker.
  return jpeg.Bytes();
}

// The error the writer threw, or none.
Errors WriteTo(const std::filesystem::path& path, int w, int h, const Bytes& data,
               const vx::JpegEncoderParams& params) {
  // The temporary wide string lives until the end of the full expression, so its pointer is good
  // for the whole call.
  return vxtest::Thrown<Errors>(
      [&] { vx::WriteJpegFile(vxtest::Wide(path).c_str(), w, h, data.data(), params); });
}

// Neither 37 nor 21 is a multiple of 8 or 16, so the right and bottom blocks are only partly
// filled and the padding has to agree with libjpeg's too.
TEST(JpegWriteFile, SameBytesAsLibjpegWithTheSameParameters) {
  vxtest::TempDir dir;
  const int w = 37, h = 21;
  const Bytes picture = Picture(w, h, false);
  for (const SettingsRow& row : kSettingRows) {
    SCOPED_TRACE(row.name);
    const auto path = dir / "out.jpg";
    // Every row writes to the same path. Stopping here on an error keeps the comparison from
    // running on the file of the row before.
    ASSERT_EQ(WriteTo(path, w, h, picture, row.params), Errors{});
    EXPECT_TRUE(
        vxtest::SameBytes(vxtest::ReadFileBytes(path), ReferenceEncode(picture, w, h, row.params)));
  }
}

TEST(JpegWriteFile, AlphaNeverReachesTheFile) {
  vxtest::TempDir dir;
  ASSERT_EQ(WriteTo(dir / "a.jpg", 24, 16, Picture(24, 16, false), {}), Errors{});
  ASSERT_EQ(WriteTo(dir / "b.jpg", 24, 16, Picture(24, 16, true), {}), Errors{});
  EXPECT_TRUE(vxtest::SameBytes(vxtest::ReadFileBytes(dir / "a.jpg"),
                                vxtest::ReadFileBytes(dir / "b.jpg")));
}

// The marker segments of a file: code and payload.
std::vector<std::pair<uint8_t, Bytes>> Segments(const Bytes& f) {
  std::vector<std::pair<uint8_t, Bytes>> out;
  // Start past the two-byte start-of-image marker, which has no length field.
  size_t i = 2;
  // A segment needs four bytes for marker and length. The end-of-image marker has only its own
  // two, so the loop stops there.
  while (i + 4 <= f.size() && f[i] == 0xFF) {
    const uint8_t code = f[i + 1];
    // The big-endian length counts its own two bytes but not the marker. With a length of 16 the
    // payload is the 14 bytes from i + 4 up to i + 18.
    const size_t len = (f[i + 2] << 8) | f[i + 3];
    out.push_back({code, Bytes(f.begin() + i + 4, f.begin() + std::min(f.size(), i + 2 + len))});
    i += 2 + len;
    if (code == 0xDA) {  // skip entropy-coded data up to the next marker
      // Inside scan data, FF 00 stands for a plain FF byte and FF D0 to FF D7 are restart markers,
      // so neither ends the scan. A progressive file goes on with further tables and scans after
      // this point.
      while (i + 1 < f.size() &&
             !(f[i] == 0xFF && f[i + 1] != 0 && (f[i + 1] < 0xD0 || f[i + 1] > 0xD7)))
        ++i;
    }
  }
  return out;
}

// What the tests look at in a file. The -1 values mean that no quantization table has been seen
// yet, and huffman holds the payloads of all Huffman table segments joined in file order.
struct FileFacts {
  int sofCode = 0, components = 0, scans = 0, jfif = 0, adobe = 0;
  int firstQuantPrecision = -1, firstQuantValue = -1;
  Bytes huffman;
};

FileFacts Facts(const Bytes& file) {
  FileFacts facts;
  for (const auto& [code, payload] : Segments(file)) {
    // C0 is a baseline frame, C1 extended sequential and C2 progressive.
    if (code >= 0xC0 && code <= 0xC2) {
      facts.sofCode = code;
      // One byte of sample precision, two of height and two of width come before the component
      // count.
      facts.components = payload[5];
    }
    if (code == 0xDA) ++facts.scans;
    // The five bytes compared include the zero that ends the identifier.
    if (code == 0xE0 && payload.size() >= 5 && std::memcmp(payload.data(), "JFIF", 5) == 0)
      ++facts.jfif;
    if (code == 0xEE) ++facts.adobe;
    // Only the first table counts; the negative start value shuts out later ones. The high half of
    // its first byte is 0 for 8-bit values and 1 for 16-bit values stored high byte first.
    if (code == 0xDB && facts.firstQuantPrecision < 0) {
      facts.firstQuantPrecision = payload[0] >> 4;
      facts.firstQuantValue =
          facts.firstQuantPrecision ? (payload[1] << 8) | payload[2] : payload[1];
    }
    if (code == 0xC4) facts.huffman.insert(facts.huffman.end(), payload.begin(), payload.end());
  }
  return facts;
}

TEST(JpegWriteFile, SettingsShowInTheFile) {
  vxtest::TempDir dir;
  const int w = 64, h = 48;
  const Bytes picture = Picture(w, h, true);
  // The lambda returns a value, so it can't use ASSERT_EQ, which returns without one. Each call
  // replaces s.jpg, so the facts are taken before the next export.
  auto exportWith = [&](const vx::JpegEncoderParams& p) {
    EXPECT_EQ(WriteTo(dir / "s.jpg", w, h, picture, p), Errors{});
    return Facts(vxtest::ReadFileBytes(dir / "s.jpg"));
  };
  const FileFacts base = exportWith({});
  EXPECT_EQ(base.sofCode, 0xC0);
  EXPECT_EQ(base.components, 3);
  EXPECT_EQ(base.scans, 1);
  EXPECT_EQ(base.jfif, 1);
  EXPECT_EQ(base.firstQuantValue, 8);  // 16 at quality 50, halved at 75

  const FileFacts grey = exportWith({.grayscale = 1, .progressive = 1});
  EXPECT_EQ(grey.sofCode, 0xC2);
  EXPECT_EQ(grey.components, 1);
  EXPECT_GT(grey.scans, 1);
  EXPECT_EQ(grey.jfif, 1);
  EXPECT_EQ(grey.adobe, 0);

  const FileFacts progressive = exportWith({.progressive = 1});
  EXPECT_EQ(progressive.sofCode, 0xC2);
  EXPECT_EQ(progressive.components, 3);
  // More than three scans means the components are also split up, not just written one after
  // another.
  EXPECT_GT(progressive.scans, 3);

  // Optimizing builds the Huffman tables from the picture's own statistics, so they differ from
  // the standard ones in the base file.
  EXPECT_NE(exportWith({.optimize = 1}).huffman, base.huffman);
  // Quality 100 scales the table by 0, and libjpeg raises the resulting 0 to 1, the smallest
  // divisor allowed.
  EXPECT_EQ(exportWith({.quality = 100}).firstQuantValue, 1);
  const FileFacts coarse = exportWith({.quality = 5, .baseline = 0});
  EXPECT_EQ(coarse.firstQuantPrecision, 1);  // 16-bit tables once baseline is not forced
  // Quality 5 scales by 5000 / 5 = 1000 percent, so 16 becomes 160. That would fit in a byte;
  // larger entries of the same table pass 255 and make the whole table 16-bit.
  EXPECT_EQ(coarse.firstQuantValue, 160);
  EXPECT_EQ(exportWith({.quality = 5}).firstQuantPrecision, 0);
}

TEST(JpegWriteFile, ReadsBackRightWayUp) {
  vxtest::TempDir dir;
  const int w = 16, h = 16;
  Bytes picture(w * h * 4, 0);
  for (int i = 0; i < w * h; ++i) {
    picture[i * 4 + 3] = 255;
    if (i >= w * h / 2) picture[i * 4 + 2] = 255;  // upper half of the buffer (top of picture) red
  }
  ASSERT_EQ(WriteTo(dir / "r.jpg", w, h, picture, {.quality = 100}), Errors{});
  const vxtest::ReadOutcome read = vxtest::ReadWith<vx::JpegReader>(dir / "r.jpg");
  ASSERT_TRUE(read.read);
  const Bytes& back = read.buffer;
  // Rows away from the edge, where subsampled chroma does not blur.
  for (int r : {0, 1, h - 2, h - 1}) {
    // The colour edge lies between rows 7 and 8, so only rows 0, 1, 14 and 15 are compared.
    for (size_t i = static_cast<size_t>(r) * w * 4; i < static_cast<size_t>(r + 1) * w * 4; ++i) {
      // The bytes are promoted to int before the subtraction, so a negative difference doesn't
      // wrap. Alpha is compared as well: the file has none, so the reader has to fill in a value
      // close to 255.
      ASSERT_LE(std::abs(back[i] - picture[i]), 8) << i;
    }
  }
}

TEST(JpegWriteFile, FailuresThrow) {
  vxtest::TempDir dir;
  const Bytes picture = Picture(8, 8, true);
  EXPECT_EQ(WriteTo(dir / "no" / "such" / "x.jpg", 8, 8, picture, {}), ERR_OPEN);
  // A zero width gives the same error as a path that can't be opened, but the file has been
  // created by then and stays behind empty.
  EXPECT_EQ(WriteTo(dir / "w0.jpg", 0, 8, picture, {}), ERR_OPEN);
  ASSERT_TRUE(std::filesystem::exists(dir / "w0.jpg"));
  EXPECT_EQ(std::filesystem::file_size(dir / "w0.jpg"), 0u);
  EXPECT_EQ(WriteTo(dir / "h0.jpg", 8, 0, picture, {}), ERR_OPEN);
}

// Opening /dev/full works and writing to it fails for lack of space, so the error has to come from
// the write path.
TEST(JpegWriteFile, FullDeviceFailsForEverySetting) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const Bytes small = Picture(8, 8, true);
  const Bytes large = Picture(300, 200, false);
  for (const SettingsRow& row : kSettingRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(WriteTo("/dev/full", 8, 8, small, row.params), ERR_WRITE);  // fails only at the end
    EXPECT_EQ(WriteTo("/dev/full", 300, 200, large, row.params),
              ERR_WRITE);  // fails while writing rows
  }
}

TEST(JpegWriteFile, ReplacesALongerFile) {
  vxtest::TempDir dir;
  const auto path = dir / "over.jpg";
  // The old file is far longer than the new JPEG, so without truncation its 0x55 bytes would
  // remain after the end and break the comparison.
  vxtest::WriteFileBytes(path, Bytes(100000, 0x55));
  const Bytes picture = Picture(20, 10, true);
  const vx::JpegEncoderParams defaults;
  ASSERT_EQ(WriteTo(path, 20, 10, picture, defaults), Errors{});
  EXPECT_TRUE(
      vxtest::SameBytes(vxtest::ReadFileBytes(path), ReferenceEncode(picture, 20, 10, defaults)));
}

}  // namespace

namespace {

size_t OpenDescriptors() {
  // The iterator holds a descriptor of its own while it counts. That adds the same one to every
  // result, so counts can be compared with each other but are not exact totals.
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                           std::filesystem::directory_iterator()));
}

TEST(JpegEncoder, FinishWithRowsMissingFailsAndClosesTheFile) {
  vxtest::TempDir dir;
  const size_t before = OpenDescriptors();
  const Bytes picture = Picture(8, 4, true);
  const std::u16string name = vxtest::Wide(dir / "part.jpg");
  vx::JpegEncoder encoder;
  encoder.Initialize(name.c_str());
  vx::JpegEncoderParams params;
  params.width = 8;
  params.height = 4;
  encoder.StartCompress(params);
  // A row is 8 * 4 = 32 bytes. A write of 31 is refused, yet the encoder stays usable and takes
  // the full row that follows.
  EXPECT_THROW(encoder.Write(picture.data(), 8 * 4 - 1), Errors);
  EXPECT_EQ(encoder.Write(picture.data(), 8 * 4), 8 * 4);
  // One of four rows has arrived, so the JPEG can't be completed. The descriptor count is checked
  // while the encoder is still alive, which shows that Finish closed the file and not the
  // destructor.
  EXPECT_THROW(encoder.Finish(), Errors);
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_THROW(encoder.Finish(), Errors);  // already closed: nothing left to finish
  // After the close, Write reports 0 bytes taken instead of throwing.
  EXPECT_EQ(encoder.Write(picture.data(), 8 * 4), 0);
}

}  // namespace

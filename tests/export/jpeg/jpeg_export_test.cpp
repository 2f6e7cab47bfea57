// JpegExport: settings, the 32-byte record, and files compared with libjpeg compressing the
// same rows with the same parameters.
#include "export/jpeg/jpeg_export.h"

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "comrt/bstr.h"
#include "export/jpeg/jpeg_encoder.h"
#include "import/jpeg/jpeg_image_import.h"
#include "tests/support/memory_jpeg_compressor.h"
#include "tests/support/scripted_stream.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

using HostStream = vxtest::ScriptedStream;

struct Made {
  comrt::ComPtr<IUnknown> holder;
  vx::JpegExport* object = nullptr;
};

Made Make() {
  Made m;
  EXPECT_EQ((vx::CreateComObject<vx::JpegExport, vx::JpegExport::kCountModel>(m.holder, &m.object)),
            S_OK);
  return m;
}

struct Settings {
  BYTE quality = 0;
  tagVXT_JPEG_DCT dct = VXT_DCT_ISLOW;
  LONG smoothing = 0, baseline = 0, grayscale = 0, progressive = 0, optimize = 0;
  bool operator==(const Settings&) const = default;
};

Settings Read(vx::JpegExport* e) {
  Settings s;
  e->get_Quality(&s.quality);
  e->get_DCTMethod(&s.dct);
  e->get_SmoothingFactor(&s.smoothing);
  e->get_Baseline(&s.baseline);
  e->get_Grayscale(&s.grayscale);
  e->get_Progressive(&s.progressive);
  e->get_Optimize(&s.optimize);
  return s;
}

const Bytes kMarker = {0xAE, 0xE2, 0x87, 0x9E, 0xD8, 0xFE, 0xC5, 0x4A,
                       0xA9, 0x89, 0x92, 0x2E, 0x36, 0xAE, 0xA5, 0x05};

Bytes Record(int32_t quality, uint8_t baseline, int32_t dct, uint8_t gray, uint8_t opt,
             uint8_t prog, int32_t smooth) {
  Bytes r = kMarker;
  auto i32 = [&](int32_t v) {
    for (int k = 0; k < 4; ++k)
      r.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
  };
  i32(quality);
  r.push_back(baseline);
  i32(dct);
  r.insert(r.end(), {gray, opt, prog});
  i32(smooth);
  return r;
}

TEST(JpegExportSettings, DefaultsAndPuts) {
  Made m = Make();
  EXPECT_EQ(Read(m.object), (Settings{75, VXT_DCT_ISLOW, 0, 1, 0, 0, 0}));
  EXPECT_EQ(m.object->IsDirty(), S_FALSE);

  struct Row {
    const char* name;
    void (*put)(vx::JpegExport*);
    Settings expected;
  };
  const Row rows[] = {
      {"quality 0",
       [](vx::JpegExport* e) { e->put_Quality(0); },
       {0, VXT_DCT_ISLOW, 0, 1, 0, 0, 0}},
      {"quality 255",
       [](vx::JpegExport* e) { e->put_Quality(255); },
       {100, VXT_DCT_ISLOW, 0, 1, 0, 0, 0}},
      {"smoothing -1",
       [](vx::JpegExport* e) { e->put_SmoothingFactor(-1); },
       {75, VXT_DCT_ISLOW, 0, 1, 0, 0, 0}},
      {"smoothing 101",
       [](vx::JpegExport* e) { e->put_SmoothingFactor(101); },
       {75, VXT_DCT_ISLOW, 100, 1, 0, 0, 0}},
      {"dct float",
       [](vx::JpegExport* e) { e->put_DCTMethod(VXT_DCT_FLOAT); },
       {75, VXT_DCT_FLOAT, 0, 1, 0, 0, 0}},
      {"dct 3",
       [](vx::JpegExport* e) {
         e->put_DCTMethod(VXT_DCT_IFAST);
         e->put_DCTMethod(static_cast<tagVXT_JPEG_DCT>(3));
       },
       {75, VXT_DCT_ISLOW, 0, 1, 0, 0, 0}},
      {"baseline 0",
       [](vx::JpegExport* e) { e->put_Baseline(0); },
       {75, VXT_DCT_ISLOW, 0, 0, 0, 0, 0}},
      {"flags 5",
       [](vx::JpegExport* e) {
         e->put_Grayscale(5);
         e->put_Progressive(-1);
         e->put_Optimize(2);
       },
       {75, VXT_DCT_ISLOW, 0, 1, 1, 1, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Made fresh = Make();
    row.put(fresh.object);
    EXPECT_EQ(Read(fresh.object), row.expected);
    EXPECT_EQ(fresh.object->IsDirty(), S_OK);
  }
}

TEST(JpegExportSettings, NullOutPointers) {
  Made m = Make();
  EXPECT_EQ(m.object->get_Quality(nullptr), E_POINTER);
  EXPECT_EQ(m.object->get_DCTMethod(nullptr), E_POINTER);
  EXPECT_EQ(m.object->get_SmoothingFactor(nullptr), E_POINTER);
  EXPECT_EQ(m.object->get_Baseline(nullptr), E_POINTER);
  EXPECT_EQ(m.object->get_Grayscale(nullptr), E_POINTER);
  EXPECT_EQ(m.object->get_Progressive(nullptr), E_POINTER);
  EXPECT_EQ(m.object->get_Optimize(nullptr), E_POINTER);
  EXPECT_EQ(m.object->GetSizeMax(nullptr), E_POINTER);
  EXPECT_EQ(m.object->GetPages(nullptr), E_POINTER);
}

TEST(JpegExportSettings, PagesAndClass) {
  Made m = Make();
  CAUUID pages{};
  ASSERT_EQ(m.object->GetPages(&pages), S_OK);
  ASSERT_EQ(pages.cElems, 1u);
  EXPECT_EQ(pages.pElems[0], CLSID_JpegProp);
  CoTaskMemFree(pages.pElems);
  CLSID id{};
  EXPECT_EQ(m.object->GetClassID(&id), S_OK);
  EXPECT_EQ(id, CLSID_JpegExport);
}

TEST(JpegExportRecord, SaveWritesTheExactRecord) {
  Made m = Make();
  ULARGE_INTEGER size{};
  EXPECT_EQ(m.object->GetSizeMax(&size), S_OK);
  EXPECT_EQ(size.QuadPart, 32u);
  HostStream s;
  EXPECT_EQ(m.object->Save(&s, FALSE), S_OK);
  EXPECT_EQ(s.bytes, Record(75, 1, 0, 0, 0, 0, 0));

  m.object->put_Quality(90);
  m.object->put_DCTMethod(VXT_DCT_FLOAT);
  m.object->put_SmoothingFactor(30);
  m.object->put_Baseline(0);
  m.object->put_Grayscale(1);
  m.object->put_Optimize(1);
  m.object->put_Progressive(1);
  HostStream keep;
  EXPECT_EQ(m.object->Save(&keep, FALSE), S_OK);
  EXPECT_EQ(keep.bytes, Record(90, 0, 2, 1, 1, 1, 30));
  EXPECT_EQ(m.object->IsDirty(), S_OK);
  HostStream clear;
  EXPECT_EQ(m.object->Save(&clear, TRUE), S_OK);
  EXPECT_EQ(m.object->IsDirty(), S_FALSE);

  Made other = Make();
  clear.pos = 0;
  EXPECT_EQ(other.object->Load(&clear), S_OK);
  EXPECT_EQ(Read(other.object), Read(m.object));

  HostStream failing;
  failing.failWith = E_ACCESSDENIED;
  EXPECT_EQ(m.object->Save(&failing, TRUE), E_FAIL);
  EXPECT_EQ(m.object->Save(nullptr, TRUE), E_POINTER);
}

TEST(JpegExportRecord, LoadTakesEachFieldByItsRule) {
  const Settings changed{40, VXT_DCT_IFAST, 20, 0, 1, 1, 1};
  auto prepare = [&](Made& m) {
    m.object->put_Quality(40);
    m.object->put_DCTMethod(VXT_DCT_IFAST);
    m.object->put_SmoothingFactor(20);
    m.object->put_Baseline(0);
    m.object->put_Grayscale(1);
    m.object->put_Progressive(1);
    m.object->put_Optimize(1);
  };
  Bytes foreign = Record(50, 1, 0, 0, 0, 0, 0);
  foreign[0] ^= 1;
  const Bytes full = Record(50, 1, 0, 0, 0, 0, 0);
  struct Row {
    const char* name;
    Bytes record;
    HRESULT failWith;
    HRESULT result;
    Settings expected;
    bool dirtyAfter;
  };
  const Row rows[] = {
      {"quality 250 clamps",
       Record(250, 1, 0, 0, 0, 0, 0),
       S_OK,
       S_OK,
       {100, VXT_DCT_ISLOW, 0, 1, 0, 0, 0},
       false},
      {"quality -7 clamps",
       Record(-7, 1, 0, 0, 0, 0, 0),
       S_OK,
       S_OK,
       {0, VXT_DCT_ISLOW, 0, 1, 0, 0, 0},
       false},
      {"smoothing 500 kept",
       Record(50, 1, 0, 0, 0, 0, 500),
       S_OK,
       S_OK,
       {50, VXT_DCT_ISLOW, 500, 1, 0, 0, 0},
       false},
      {"flag bytes taken as read",
       Record(50, 7, 1, 9, 0, 3, 0),
       S_OK,
       S_OK,
       {50, VXT_DCT_IFAST, 0, 1, 1, 1, 0},
       false},
      {"ends after quality",
       Bytes(full.begin(), full.begin() + 20),
       S_OK,
       S_OK,
       {50, VXT_DCT_IFAST, 20, 0, 1, 1, 1},
       false},
      {"ends inside smoothing",
       Bytes(full.begin(), full.begin() + 30),
       S_OK,
       S_OK,
       {50, VXT_DCT_ISLOW, 20, 1, 0, 0, 0},
       false},
      {"foreign marker", foreign, S_OK, E_FAIL, changed, true},
      {"short marker", Bytes(kMarker.begin(), kMarker.begin() + 10), S_OK, E_FAIL, changed, true},
      {"ends inside quality", Bytes(full.begin(), full.begin() + 18), S_OK, E_FAIL, changed, true},
      {"stream fails", full, STG_E_READFAULT, E_FAIL, changed, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Made m = Make();
    prepare(m);
    HostStream s;
    s.bytes = row.record;
    s.failWith = row.failWith;
    EXPECT_EQ(m.object->Load(&s), row.result);
    EXPECT_EQ(Read(m.object), row.expected);
    EXPECT_EQ(m.object->IsDirty(), row.dirtyAfter ? S_OK : S_FALSE);
  }
}

TEST(JpegExportRecord, StoredDctMethodOutOfRange) {
  Made m = Make();
  HostStream s;
  s.bytes = Record(75, 1, 3, 0, 0, 0, 0);
  ASSERT_EQ(m.object->Load(&s), S_OK);
  tagVXT_JPEG_DCT dct = VXT_DCT_FLOAT;
  EXPECT_EQ(m.object->get_DCTMethod(&dct), E_FAIL);
  EXPECT_EQ(dct, VXT_DCT_ISLOW);
}

// A buffer with edges and gradients and alpha that varies.
Bytes Picture(int width, int height, bool opaque) {
  Bytes p(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* px = &p[(static_cast<size_t>(y) * width + x) * 4];
      px[0] = static_cast<uint8_t>(x * 13 + y * 3);
      px[1] = static_cast<uint8_t>(((x / 5 + y / 4) % 2) * 200 + x);
      px[2] = static_cast<uint8_t>(255 - y * 7);
      px[3] = opaque ? 255 : static_cast<uint8_t>(x * y);
    }
  }
  return p;
}

// libjpeg compressing the buffer's rows, top first, with the exporter's parameters.
Bytes ReferenceEncode(const Bytes& buffer, int width, int height, const vx::JpegEncoderParams& p) {
  vxtest::MemoryJpegCompressor jpeg;
  const j_compress_ptr c = jpeg.get();
  c->image_width = width;
  c->image_height = height;
  c->input_components = 4;
  c->in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(c);
  jpeg_set_quality(c, p.quality, p.baseline ? TRUE : FALSE);
  c->dct_method = p.dctMethod == vx::JPEG_DCT_IFAST   ? JDCT_IFAST
                  : p.dctMethod == vx::JPEG_DCT_FLOAT ? JDCT_FLOAT
                                                      : JDCT_ISLOW;
  if (p.grayscale) jpeg_set_colorspace(c, JCS_GRAYSCALE);
  if (p.optimize) c->optimize_coding = TRUE;
  if (p.progressive) jpeg_simple_progression(c);
  c->smoothing_factor = p.smoothingFactor;
  jpeg_start_compress(c, TRUE);
  for (int y = height - 1; y >= 0; --y) {
    JSAMPROW row = const_cast<uint8_t*>(buffer.data()) + static_cast<size_t>(y) * width * 4;
    jpeg_write_scanlines(c, &row, 1);
  }
  jpeg_finish_compress(c);
  return jpeg.Bytes();
}

HRESULT ExportTo(vx::JpegExport* e, const std::filesystem::path& path, int w, int h,
                 const Bytes& data) {
  comrt::Bstr name(vxtest::Wide(path));
  return e->Export(name.Get(), w, h, const_cast<BYTE*>(data.data()));
}

void Apply(vx::JpegExport* e, const vx::JpegEncoderParams& p) {
  e->put_Quality(static_cast<BYTE>(p.quality));
  e->put_DCTMethod(static_cast<tagVXT_JPEG_DCT>(p.dctMethod));
  e->put_SmoothingFactor(p.smoothingFactor);
  e->put_Baseline(p.baseline);
  e->put_Grayscale(p.grayscale);
  e->put_Progressive(p.progressive);
  e->put_Optimize(p.optimize);
}

struct SettingsRow {
  const char* name;
  vx::JpegEncoderParams params;
};

const SettingsRow kSettingRows[] = {
    {"defaults", {}},
    {"quality 100", {.quality = 100}},
    {"quality 0", {.quality = 0}},
    {"quality 5 not baseline", {.quality = 5, .baseline = 0}},
    {"fast DCT", {.dctMethod = vx::JPEG_DCT_IFAST}},
    {"float DCT", {.dctMethod = vx::JPEG_DCT_FLOAT}},
    {"smoothing 60", {.smoothingFactor = 60}},
    {"grey", {.grayscale = 1}},
    {"optimized", {.optimize = 1}},
    {"progressive", {.progressive = 1}},
    {"grey progressive optimized", {.grayscale = 1, .optimize = 1, .progressive = 1}},
};

TEST(JpegExportFile, SameBytesAsLibjpegWithTheSameParameters) {
  vxtest::TempDir dir;
  const int w = 37, h = 21;
  const Bytes picture = Picture(w, h, false);
  for (const SettingsRow& row : kSettingRows) {
    SCOPED_TRACE(row.name);
    Made m = Make();
    Apply(m.object, row.params);
    const auto path = dir / "out.jpg";
    ASSERT_EQ(ExportTo(m.object, path, w, h, picture), S_OK);
    EXPECT_TRUE(vxtest::ReadFileBytes(path) == ReferenceEncode(picture, w, h, row.params));
  }
}

TEST(JpegExportFile, AlphaNeverReachesTheFile) {
  vxtest::TempDir dir;
  Made m = Make();
  ASSERT_EQ(ExportTo(m.object, dir / "a.jpg", 24, 16, Picture(24, 16, false)), S_OK);
  ASSERT_EQ(ExportTo(m.object, dir / "b.jpg", 24, 16, Picture(24, 16, true)), S_OK);
  EXPECT_EQ(vxtest::ReadFileBytes(dir / "a.jpg"), vxtest::ReadFileBytes(dir / "b.jpg"));
}

// The marker segments of a file: code and payload.
std::vector<std::pair<uint8_t, Bytes>> Segments(const Bytes& f) {
  std::vector<std::pair<uint8_t, Bytes>> out;
  size_t i = 2;
  while (i + 4 <= f.size() && f[i] == 0xFF) {
    const uint8_t code = f[i + 1];
    const size_t len = (f[i + 2] << 8) | f[i + 3];
    out.push_back({code, Bytes(f.begin() + i + 4, f.begin() + std::min(f.size(), i + 2 + len))});
    i += 2 + len;
    if (code == 0xDA) {  // skip entropy-coded data up to the next marker
      while (i + 1 < f.size() &&
             !(f[i] == 0xFF && f[i + 1] != 0 && (f[i + 1] < 0xD0 || f[i + 1] > 0xD7)))
        ++i;
    }
  }
  return out;
}

struct FileFacts {
  int sofCode = 0, components = 0, scans = 0, jfif = 0, adobe = 0;
  int firstQuantPrecision = -1, firstQuantValue = -1;
  Bytes huffman;
};

FileFacts Facts(const Bytes& file) {
  FileFacts facts;
  for (const auto& [code, payload] : Segments(file)) {
    if (code >= 0xC0 && code <= 0xC2) {
      facts.sofCode = code;
      facts.components = payload[5];
    }
    if (code == 0xDA) ++facts.scans;
    if (code == 0xE0 && payload.size() >= 5 && std::memcmp(payload.data(), "JFIF", 5) == 0)
      ++facts.jfif;
    if (code == 0xEE) ++facts.adobe;
    if (code == 0xDB && facts.firstQuantPrecision < 0) {
      facts.firstQuantPrecision = payload[0] >> 4;
      facts.firstQuantValue =
          facts.firstQuantPrecision ? (payload[1] << 8) | payload[2] : payload[1];
    }
    if (code == 0xC4) facts.huffman.insert(facts.huffman.end(), payload.begin(), payload.end());
  }
  return facts;
}

TEST(JpegExportFile, SettingsShowInTheFile) {
  vxtest::TempDir dir;
  const int w = 64, h = 48;
  const Bytes picture = Picture(w, h, true);
  auto exportWith = [&](const vx::JpegEncoderParams& p) {
    Made m = Make();
    Apply(m.object, p);
    EXPECT_EQ(ExportTo(m.object, dir / "s.jpg", w, h, picture), S_OK);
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
  EXPECT_GT(progressive.scans, 3);

  EXPECT_NE(exportWith({.optimize = 1}).huffman, base.huffman);
  EXPECT_EQ(exportWith({.quality = 100}).firstQuantValue, 1);
  const FileFacts coarse = exportWith({.quality = 5, .baseline = 0});
  EXPECT_EQ(coarse.firstQuantPrecision, 1);  // 16-bit tables once baseline is not forced
  EXPECT_EQ(coarse.firstQuantValue, 160);
  EXPECT_EQ(exportWith({.quality = 5}).firstQuantPrecision, 0);
}

TEST(JpegExportFile, ReadsBackRightWayUp) {
  vxtest::TempDir dir;
  const int w = 16, h = 16;
  Bytes picture(w * h * 4, 0);
  for (int i = 0; i < w * h; ++i) {
    picture[i * 4 + 3] = 255;
    if (i >= w * h / 2) picture[i * 4 + 2] = 255;  // upper half of the buffer (top of picture) red
  }
  Made m = Make();
  m.object->put_Quality(100);
  ASSERT_EQ(ExportTo(m.object, dir / "r.jpg", w, h, picture), S_OK);
  comrt::ComPtr<IUnknown> holder;
  vx::JpegImageImportCreator* creator = nullptr;
  ASSERT_EQ(
      (vx::CreateComObject<vx::JpegImageImportCreator, vx::JpegImageImportCreator::kCountModel>(
          holder, &creator)),
      S_OK);
  comrt::Bstr name(vxtest::Wide(dir / "r.jpg"));
  IZUZavezImport* image = nullptr;
  ASSERT_EQ(creator->Create(name.Get(), &image), S_OK);
  Bytes back(picture.size());
  ASSERT_EQ(image->Import(back.data(), static_cast<LONG>(back.size())), S_OK);
  image->Release();
  // Rows away from the edge, where subsampled chroma does not blur.
  for (int r : {0, 1, h - 2, h - 1}) {
    for (size_t i = static_cast<size_t>(r) * w * 4; i < static_cast<size_t>(r + 1) * w * 4; ++i) {
      ASSERT_LE(std::abs(back[i] - picture[i]), 8) << i;
    }
  }
}

TEST(JpegExportFile, FailuresGiveEFail) {
  vxtest::TempDir dir;
  const Bytes picture = Picture(8, 8, true);
  Made m = Make();
  comrt::Bstr name(vxtest::Wide(dir / "x.jpg"));
  struct Row {
    const char* name;
    BSTR file;
    LONG w, h;
    BYTE* data;
  };
  BYTE* data = const_cast<BYTE*>(picture.data());
  const Row rows[] = {
      {"null name", nullptr, 8, 8, data},
      {"null data", name.Get(), 8, 8, nullptr},
      {"negative width", name.Get(), -8, 8, data},
      {"negative height", name.Get(), 8, -1, data},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(m.object->Export(row.file, row.w, row.h, row.data), E_FAIL);
    EXPECT_FALSE(std::filesystem::exists(dir / "x.jpg"));
  }
  EXPECT_EQ(ExportTo(m.object, dir / "no" / "such" / "x.jpg", 8, 8, picture), E_FAIL);
  EXPECT_EQ(ExportTo(m.object, dir / "w0.jpg", 0, 8, picture), E_FAIL);
  ASSERT_TRUE(std::filesystem::exists(dir / "w0.jpg"));
  EXPECT_EQ(std::filesystem::file_size(dir / "w0.jpg"), 0u);
  EXPECT_EQ(ExportTo(m.object, dir / "h0.jpg", 8, 0, picture), E_FAIL);
}

TEST(JpegExportFile, FullDeviceFailsForEverySetting) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const Bytes small = Picture(8, 8, true);
  const Bytes large = Picture(300, 200, false);
  for (const SettingsRow& row : kSettingRows) {
    SCOPED_TRACE(row.name);
    Made m = Make();
    Apply(m.object, row.params);
    EXPECT_EQ(ExportTo(m.object, "/dev/full", 8, 8, small), E_FAIL);  // fails only at the end
    EXPECT_EQ(ExportTo(m.object, "/dev/full", 300, 200, large),
              E_FAIL);  // fails while writing rows
  }
}

TEST(JpegExportFile, ReplacesALongerFile) {
  vxtest::TempDir dir;
  const auto path = dir / "over.jpg";
  vxtest::WriteFileBytes(path, Bytes(100000, 0x55));
  const Bytes picture = Picture(20, 10, true);
  Made m = Make();
  ASSERT_EQ(ExportTo(m.object, path, 20, 10, picture), S_OK);
  vx::JpegEncoderParams defaults;
  EXPECT_TRUE(vxtest::ReadFileBytes(path) == ReferenceEncode(picture, 20, 10, defaults));
}

}  // namespace

namespace {

size_t OpenDescriptors() {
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
  EXPECT_THROW(encoder.Write(picture.data(), 8 * 4 - 1), Errors);
  EXPECT_EQ(encoder.Write(picture.data(), 8 * 4), 8 * 4);
  EXPECT_THROW(encoder.Finish(), Errors);
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_THROW(encoder.Finish(), Errors);  // already closed: nothing left to finish
  EXPECT_EQ(encoder.Write(picture.data(), 8 * 4), 0);
}

}  // namespace

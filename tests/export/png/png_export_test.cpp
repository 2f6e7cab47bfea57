// PNG export: settings and their record, files as libpng and Pillow read them, round trips
// through our reader, and the failure paths.
#include "export/png/png_export.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "comrt/alloc.h"
#include "comrt/bstr.h"
#include "comrt/com_ptr.h"
#include "import/png/png_image_import.h"
#include "tests/support/import_creator.h"
#include "tests/support/scripted_stream.h"
#include "tests/support/test_support.h"

namespace {

using vxtest::ScriptedStream;

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const Bytes kJpegExportMarker = {0xAE, 0xE2, 0x87, 0x9E, 0xD8, 0xFE, 0xC5, 0x4A,
                                 0xA9, 0x89, 0x92, 0x2E, 0x36, 0xAE, 0xA5, 0x05};

Bytes Record(const Bytes& marker, int32_t level, int32_t interlace) {
  Bytes r = marker;
  for (int32_t v : {level, interlace}) {
    for (int i = 0; i < 4; ++i)
      r.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
  }
  return r;
}

class PngExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ((vx::CreateComObject<vx::PngExport, vx::CountModel::Plain>(holder_, &object_)), S_OK);
  }

  HRESULT ExportTo(const fs::path& path, LONG w, LONG h, const Bytes& data) {
    comrt::Bstr name(vxtest::Wide(path));
    return object_->Export(name.Get(), w, h, const_cast<BYTE*>(data.data()));
  }
  Bytes SavedRecord() {
    ScriptedStream s;
    EXPECT_EQ(object_->Save(&s, FALSE), S_OK);
    return s.bytes;
  }
  LONG Level() {
    LONG v = -100;
    EXPECT_EQ(object_->get_CompressionLevel(&v), S_OK);
    return v;
  }
  LONG Interlaced() {
    LONG v = -100;
    EXPECT_EQ(object_->get_Interlaced(&v), S_OK);
    return v;
  }

  comrt::ComPtr<IUnknown> holder_;
  vx::PngExport* object_ = nullptr;
  vxtest::TempDir dir_;
};

// A buffer whose rows, columns and alpha all differ, so order and channel mix-ups show.
Bytes Picture(LONG w, LONG h) {
  Bytes b(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7 + i / 13);
  return b;
}

TEST_F(PngExportTest, SettingsClampAndRecordHoldsThem) {
  EXPECT_EQ(SavedRecord(), Record(kJpegExportMarker, 6, 0));
  ULARGE_INTEGER size{};
  EXPECT_EQ(object_->GetSizeMax(&size), S_OK);
  EXPECT_EQ(size.QuadPart, 24u);
  CLSID id{};
  EXPECT_EQ(object_->GetClassID(&id), S_OK);
  EXPECT_EQ(id, CLSID_PngExport);
  EXPECT_EQ(object_->get_CompressionLevel(nullptr), E_POINTER);
  EXPECT_EQ(object_->get_Interlaced(nullptr), E_POINTER);

  const struct {
    LONG level, interlace, storedLevel, storedInterlace;
  } rows[] = {{12, 5, 9, 1}, {-3, 0, 0, 0}, {0, -1, 0, 1}, {9, 1, 9, 1}, {4, 0, 4, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.level << "/" << r.interlace);
    EXPECT_EQ(object_->put_CompressionLevel(r.level), S_OK);
    EXPECT_EQ(object_->put_Interlaced(r.interlace), S_OK);
    EXPECT_EQ(Level(), r.storedLevel);
    EXPECT_EQ(Interlaced(), r.storedInterlace);
    EXPECT_EQ(SavedRecord(), Record(kJpegExportMarker, r.storedLevel, r.storedInterlace));
  }
}

TEST_F(PngExportTest, LoadTakesRecordUnclampedAndRefusesBadStreams) {
  ScriptedStream wide;
  wide.bytes = Record(kJpegExportMarker, 12, 5);
  EXPECT_EQ(object_->Load(&wide), S_OK);
  EXPECT_EQ(Level(), 12);
  EXPECT_EQ(Interlaced(), 1);
  EXPECT_EQ(SavedRecord(), Record(kJpegExportMarker, 12, 5));

  Bytes ownId(16);
  std::memcpy(ownId.data(), &CLSID_PngExport, 16);
  ScriptedStream foreign;
  foreign.bytes = Record(ownId, 3, 0);
  ScriptedStream shortRecord;  // level arrives, interlace type is cut off
  shortRecord.bytes = Record(kJpegExportMarker, 3, 0);
  shortRecord.limit = 22;
  ScriptedStream failing;
  failing.bytes = Record(kJpegExportMarker, 3, 0);
  failing.failWith = STG_E_READFAULT;
  const struct {
    const char* name;
    ScriptedStream* stream;
    LONG levelAfter;
  } rows[] = {{"own class id as marker", &foreign, 12},
              {"short", &shortRecord, 3},
              {"failing", &failing, 3}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_EQ(object_->put_Interlaced(0), S_OK);  // makes dirty
    EXPECT_EQ(object_->Load(r.stream), E_FAIL);
    EXPECT_EQ(Level(), r.levelAfter);
    EXPECT_EQ(object_->IsDirty(), S_OK);
  }
  EXPECT_EQ(object_->Load(nullptr), E_POINTER);

  ScriptedStream full;
  full.limit = 20;
  EXPECT_EQ(object_->Save(&full, TRUE), E_FAIL);
  EXPECT_EQ(object_->IsDirty(), S_OK);
  full.failWith = STG_E_MEDIUMFULL;
  EXPECT_EQ(object_->Save(&full, TRUE), E_FAIL);
}

TEST_F(PngExportTest, DirtyThroughTheWholeCycle) {
  EXPECT_EQ(object_->IsDirty(), S_FALSE);
  EXPECT_EQ(object_->put_CompressionLevel(6), S_OK);  // same value still marks
  EXPECT_EQ(object_->IsDirty(), S_OK);
  ScriptedStream s;
  EXPECT_EQ(object_->Save(&s, FALSE), S_OK);
  EXPECT_EQ(object_->IsDirty(), S_OK);
  EXPECT_EQ(object_->Save(&s, TRUE), S_OK);
  EXPECT_EQ(object_->IsDirty(), S_FALSE);
  EXPECT_EQ(object_->put_Interlaced(1), S_OK);
  EXPECT_EQ(object_->IsDirty(), S_OK);
  s.pos = 0;
  EXPECT_EQ(object_->Load(&s), S_OK);
  EXPECT_EQ(object_->IsDirty(), S_FALSE);
  EXPECT_EQ(Interlaced(), 0);
}

TEST_F(PngExportTest, GetPagesNamesPngPropInCallersArray) {
  CAUUID pages{};
  EXPECT_EQ(object_->GetPages(&pages), S_OK);
  ASSERT_EQ(pages.cElems, 1u);
  EXPECT_EQ(pages.pElems[0], CLSID_PngProp);
  CoTaskMemFree(pages.pElems);
  EXPECT_EQ(object_->GetPages(nullptr), E_POINTER);
}

struct PngFacts {
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colorType = 0, interlace = 0;
  std::vector<std::string> chunks;
  int zlibLevelBits = -1;  // FLEVEL of the first IDAT's zlib header
};

PngFacts ReadFacts(const fs::path& path) {
  PngFacts f;
  const Bytes b = vxtest::ReadFileBytes(path);
  EXPECT_GE(b.size(), 8u);
  size_t p = 8;
  auto be32 = [&](size_t at) {
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) |
           b[at + 3];
  };
  while (p + 8 <= b.size()) {
    const uint32_t len = be32(p);
    const std::string type(b.begin() + static_cast<ptrdiff_t>(p + 4),
                           b.begin() + static_cast<ptrdiff_t>(p + 8));
    if (f.chunks.empty() || f.chunks.back() != type) f.chunks.push_back(type);
    if (type == "IHDR" && p + 21 <= b.size()) {
      f.width = be32(p + 8);
      f.height = be32(p + 12);
      f.bitDepth = b[p + 16];
      f.colorType = b[p + 17];
      f.interlace = b[p + 20];
    }
    if (type == "IDAT" && f.zlibLevelBits < 0 && len >= 2) f.zlibLevelBits = b[p + 9] >> 6;
    p += 12 + static_cast<size_t>(len);
  }
  return f;
}

// libpng's simplified reader gives the file's pixels top-down as B, G, R, A.
Bytes SimplifiedBottomUp(const fs::path& path, uint32_t w, uint32_t h) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return {};
  image.format = PNG_FORMAT_BGRA;
  Bytes top(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, top.data(), 0, nullptr) == 0) return {};
  Bytes out;
  for (uint32_t r = h; r-- > 0;)
    out.insert(out.end(), top.begin() + r * w * 4, top.begin() + (r + 1) * w * 4);
  return out;
}

Bytes ImportBack(const fs::path& path) {
  auto creator = vxtest::MakeImportCreator<vx::PngImageImportCreator>();
  comrt::Bstr name(vxtest::Wide(path));
  IZUZavezImport* raw = nullptr;
  if (creator->Create(name.Get(), &raw) != S_OK) return {};
  auto image = comrt::ComPtr<IZUZavezImport>::Attach(raw);
  LONG w = 0, h = 0;
  image->GetDimensions(&w, &h);
  Bytes out(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  if (image->Import(out.data(), static_cast<LONG>(out.size())) != S_OK) return {};
  return out;
}

TEST_F(PngExportTest, FilesCarrySettingsAndReadBackIdentically) {
  const struct {
    LONG level, interlace, levelBits;
  } rows[] = {{0, 0, 0}, {1, 1, 0}, {6, 0, 2}, {9, 1, 3}, {4, 0, 1}};
  const LONG w = 13, h = 11;
  const Bytes picture = Picture(w, h);
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "level " << r.level << " interlace " << r.interlace);
    ASSERT_EQ(object_->put_CompressionLevel(r.level), S_OK);
    ASSERT_EQ(object_->put_Interlaced(r.interlace), S_OK);
    const fs::path path = dir_ / "out.png";
    ASSERT_EQ(ExportTo(path, w, h, picture), S_OK);
    const PngFacts f = ReadFacts(path);
    EXPECT_EQ(f.width, static_cast<png_uint_32>(w));
    EXPECT_EQ(f.height, static_cast<png_uint_32>(h));
    EXPECT_EQ(f.bitDepth, 8);
    EXPECT_EQ(f.colorType, PNG_COLOR_TYPE_RGB_ALPHA);
    EXPECT_EQ(f.interlace, r.interlace);
    EXPECT_EQ(f.zlibLevelBits, r.levelBits);
    EXPECT_EQ(f.chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    EXPECT_EQ(SimplifiedBottomUp(path, w, h), picture);
    EXPECT_EQ(ImportBack(path), picture);
  }
}

TEST_F(PngExportTest, PillowSeesRgbaOfTheBuffer) {
  const std::string python = vxtest::PillowPython();
  if (python.empty()) GTEST_SKIP() << "no Pillow";
  const Bytes pixel = {1, 2, 3, 4};
  ASSERT_EQ(object_->put_Interlaced(1), S_OK);
  const fs::path path = dir_ / "one.png";
  ASSERT_EQ(ExportTo(path, 1, 1, pixel), S_OK);
  std::string out;
  ASSERT_EQ(
      vxtest::RunCommand(python + " -c \"from PIL import Image; im = Image.open('" + path.string() +
                             "'); print(im.mode, im.getpixel((0, 0)), im.info.get('interlace'))\"",
                         &out),
      0);
  EXPECT_EQ(out, "RGBA (3, 2, 1, 4) 1\n");
}

TEST_F(PngExportTest, OverwritesLongerFileCompletely) {
  const Bytes picture = Picture(5, 4);
  ASSERT_EQ(ExportTo(dir_ / "fresh.png", 5, 4, picture), S_OK);
  vxtest::WriteFileBytes(dir_ / "old.png", Bytes(100000, 0x55));
  ASSERT_EQ(ExportTo(dir_ / "old.png", 5, 4, picture), S_OK);
  EXPECT_EQ(vxtest::ReadFileBytes(dir_ / "old.png"), vxtest::ReadFileBytes(dir_ / "fresh.png"));
}

TEST_F(PngExportTest, FailuresGiveEFail) {
  const Bytes small = Picture(4, 4);
  const Bytes large = Picture(300, 300);
  const struct {
    LONG level, interlace;
    LONG w;
    const Bytes* data;
  } fullDisk[] = {{0, 0, 4, &small}, {9, 1, 4, &small}, {0, 0, 300, &large}, {6, 1, 300, &large}};
  for (const auto& r : fullDisk) {
    SCOPED_TRACE(testing::Message()
                 << "/dev/full level " << r.level << " interlace " << r.interlace << " w " << r.w);
    ASSERT_EQ(object_->put_CompressionLevel(r.level), S_OK);
    ASSERT_EQ(object_->put_Interlaced(r.interlace), S_OK);
    EXPECT_EQ(ExportTo("/dev/full", r.w, r.w, *r.data), E_FAIL);
  }

  const fs::path target = dir_ / "never.png";
  comrt::Bstr name(vxtest::Wide(target));
  BYTE* data = const_cast<BYTE*>(small.data());
  EXPECT_EQ(object_->Export(nullptr, 4, 4, data), E_FAIL);
  EXPECT_EQ(object_->Export(name.Get(), 4, 4, nullptr), E_FAIL);
  EXPECT_EQ(object_->Export(name.Get(), -1, 4, data), E_FAIL);
  EXPECT_EQ(object_->Export(name.Get(), 4, -1, data), E_FAIL);
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(ExportTo(dir_ / "no_such_dir" / "x.png", 4, 4, small), E_FAIL);
  EXPECT_EQ(ExportTo(dir_ / "zero.png", 0, 4, small), E_FAIL);
}

TEST_F(PngExportTest, OutOfRangeRecordValuesReachLibpng) {
  const Bytes picture = Picture(6, 6);
  const struct {
    int32_t level, interlace;
    HRESULT result;
  } rows[] = {
      {12, 0, E_FAIL},                  // zlib refuses the level
      {-1, 0, S_OK},                    // zlib's default level
      {-7, 0, E_FAIL}, {6, 5, E_FAIL},  // libpng refuses the interlace method
      {6, -1, E_FAIL},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.level << "/" << r.interlace);
    ScriptedStream s;
    s.bytes = Record(kJpegExportMarker, r.level, r.interlace);
    ASSERT_EQ(object_->Load(&s), S_OK);
    EXPECT_EQ(ExportTo(dir_ / "range.png", 6, 6, picture), r.result);
  }
}

}  // namespace

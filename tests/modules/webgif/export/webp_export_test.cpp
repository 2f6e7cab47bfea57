// WebpExport: the settings and their limits, the 28-byte record and Load through the same
// limits, quality and method acting on the file, and a PNG -> WebP -> PNG round trip that
// loses nothing.
#include "webgif/export/webp_export.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "comrt/bstr.h"
#include "comrt/com_ptr.h"
#include "export/png/png_export.h"
#include "import/png/png_image_import.h"
#include "tests/modules/webgif/support/webp_files.h"
#include "tests/support/import_creator.h"
#include "tests/support/same_bytes.h"
#include "tests/support/scripted_stream.h"
#include "tests/support/test_support.h"
#include "webgif/import/webp_image_import.h"

namespace {

namespace fs = std::filesystem;
using vxtest::Bytes;
using vxtest::ScriptedStream;

// Exercises the WebP exporter object directly: its settings are put and read back, saved and
// loaded as a record, and applied to exported files. The fixture creates one exporter for each
// test, and Settings compares the three values together, so a put that disturbed a neighbouring
// field would show. Settings stay on the object between calls, which is why each table row and
// each size probe puts all three before looking at the result. The last test passes one pixel
// buffer layout, four bytes a pixel, through the PNG and WebP importers and exporters.
struct Settings {
  LONG quality, lossless, method;
  bool operator==(const Settings&) const = default;
};

class WebpExportTest : public ::testing::Test {
 protected:
  // EXPECT and not ASSERT, since gtest's fatal assertions return from the function and cannot be
  // used in a constructor.
  WebpExportTest() {
    EXPECT_EQ((vx::CreateComObject<vx::WebpExport, vx::CountModel::Plain>(holder_, &exporter_)),
              S_OK);
  }
  Settings Stored() const {
    // -1 lies outside the limits of all three settings, so a getter that returned S_OK without
    // writing its value would be noticed.
    Settings s{-1, -1, -1};
    EXPECT_EQ(exporter_->get_Quality(&s.quality), S_OK);
    EXPECT_EQ(exporter_->get_Lossless(&s.lossless), S_OK);
    EXPECT_EQ(exporter_->get_Method(&s.method), S_OK);
    return s;
  }
  HRESULT ExportTo(const fs::path& path, LONG w, LONG h, const Bytes& picture) {
    comrt::Bstr name(vxtest::Wide(path));
    // The cast only satisfies the interface's signature. Callers pass const buffers and compare
    // them afterwards, so Export must do no more than read the pixels.
    return exporter_->Export(name.Get(), w, h, const_cast<BYTE*>(picture.data()));
  }

  vxtest::TempDir dir_;
  // Holds the reference that keeps the object alive; exporter_ is a plain typed pointer to the
  // same object and must not be used once this is released.
  comrt::ComPtr<IUnknown> holder_;
  vx::WebpExport* exporter_ = nullptr;
};

// The record's bytes for a marker and three fields, little-endian.
Bytes Record(const CLSID& marker, int32_t quality, int32_t lossless, int32_t method) {
  // The 16 marker bytes come first and each field adds four: 16 + 3 x 4 = 28.
  Bytes b(16);
  std::memcpy(b.data(), &marker, 16);
  for (int32_t v : {quality, lossless, method}) {
    // Lowest byte first: 100 becomes 64 00 00 00 and -7 becomes F9 FF FF FF.
    for (int shift = 0; shift < 32; shift += 8) b.push_back(static_cast<uint8_t>(v >> shift));
  }
  return b;
}

// Works on its own copy of the record. Cutting to 22 bytes keeps the marker (16), the quality (4)
// and half of the lossless field.
Bytes Cut(Bytes bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

TEST_F(WebpExportTest, PutsLimitTheirValues) {
  // Read before any put, so these are the defaults of a new exporter.
  EXPECT_EQ(Stored(), (Settings{75, 0, 4}));
  const struct {
    Settings put, stored;
  } rows[] = {
      {{-5, 0, -1}, {0, 0, 0}},
      {{101, 7, 9}, {100, 1, 6}},
      {{42, -1, 3}, {42, 1, 3}},
      {{100, 0, 6}, {100, 0, 6}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message()
                 << row.put.quality << " " << row.put.lossless << " " << row.put.method);
    // An out-of-range value is not an error: the put returns S_OK and stores the nearest limit, so
    // -5 becomes 0 and 101 becomes 100. For Lossless any non-zero value, 7 or -1, is stored as 1.
    EXPECT_EQ(exporter_->put_Quality(row.put.quality), S_OK);
    EXPECT_EQ(exporter_->put_Lossless(row.put.lossless), S_OK);
    EXPECT_EQ(exporter_->put_Method(row.put.method), S_OK);
    EXPECT_EQ(Stored(), row.stored);
  }
  EXPECT_EQ(exporter_->get_Quality(nullptr), E_POINTER);
  EXPECT_EQ(exporter_->get_Lossless(nullptr), E_POINTER);
  EXPECT_EQ(exporter_->get_Method(nullptr), E_POINTER);
}

TEST_F(WebpExportTest, TheRecordIsTheMarkerThenThreeLittleEndianFields) {
  exporter_->put_Quality(0x1234);  // limited to 100
  exporter_->put_Lossless(1);
  exporter_->put_Method(5);
  ScriptedStream saved;
  ASSERT_EQ(exporter_->Save(&saved, TRUE), S_OK);
  // Compares the whole stream, so extra bytes after the third field would fail as well.
  EXPECT_TRUE(vxtest::SameBytes(saved.bytes, Record(CLSID_WebpExport, 100, 1, 5)));
}

TEST_F(WebpExportTest, LoadTakesEachFieldThroughItsLimit) {
  const struct {
    const char* name;
    Bytes record;
    HRESULT result;
    Settings stored;
  } rows[] = {
      {"in range", Record(CLSID_WebpExport, 20, 1, 0), S_OK, {20, 1, 0}},
      {"out of range", Record(CLSID_WebpExport, -7, 12345, 99), S_OK, {0, 1, 6}},
      // A cut record is refused whole: the fields before the short read are not taken either.
      {"cut after the quality", Cut(Record(CLSID_WebpExport, 33, 1, 1), 22), E_FAIL, {75, 0, 4}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A new exporter for each row: the cut record must leave the defaults 75, 0, 4, which settings
    // loaded by an earlier row would hide.
    vx::WebpExport* fresh = nullptr;
    comrt::ComPtr<IUnknown> holder;
    ASSERT_EQ((vx::CreateComObject<vx::WebpExport, vx::CountModel::Plain>(holder, &fresh)), S_OK);
    ScriptedStream s;
    s.bytes = row.record;
    EXPECT_EQ(fresh->Load(&s), row.result);
    Settings got{};
    fresh->get_Quality(&got.quality);
    fresh->get_Lossless(&got.lossless);
    fresh->get_Method(&got.method);
    EXPECT_EQ(got, row.stored);
  }
}

TEST_F(WebpExportTest, QualityAndMethodChangeTheFile) {
  const Bytes picture = vxtest::TestPicture(96, 64, false);
  // Puts all three settings before each export, so the two calls inside one EXPECT_LT may run in
  // either order. The file is overwritten each time and its size is taken at once. Note the
  // argument order: quality, method, lossless.
  auto sizeAt = [&](LONG quality, LONG method, LONG lossless) {
    exporter_->put_Quality(quality);
    exporter_->put_Method(method);
    exporter_->put_Lossless(lossless);
    EXPECT_EQ(ExportTo(dir_ / "q.webp", 96, 64, picture), S_OK);
    return fs::file_size(dir_ / "q.webp");
  };
  EXPECT_LT(sizeAt(10, 4, 0), sizeAt(90, 4, 0));
  EXPECT_LT(sizeAt(75, 6, 0), sizeAt(75, 0, 0));
  EXPECT_LT(sizeAt(75, 6, 1), sizeAt(75, 0, 1));
}

// Imports path through the creator into a fresh buffer; empty when Create or Import fails.
template <class Creator>
Bytes ImportWith(const fs::path& path, LONG* width, LONG* height) {
  HRESULT hr = E_FAIL;
  auto image =
      vxtest::CreateImage(vxtest::MakeImportCreator<Creator>().Get(), vxtest::Wide(path), &hr);
  // width and height are left untouched here, so the caller keeps its own starting values.
  if (!image) return {};
  image->GetDimensions(width, height);
  // Both sides are widened before multiplying, so the product is not computed in 32-bit LONG.
  Bytes buffer(static_cast<size_t>(*width) * static_cast<size_t>(*height) * 4);
  if (image->Import(buffer.data(), static_cast<LONG>(buffer.size())) != S_OK) return {};
  return buffer;
}

TEST_F(WebpExportTest, PngToLosslessWebpToPngLosesNothing) {
  const fs::path corpus = vxtest::CorpusDir();
  if (corpus.empty()) GTEST_SKIP() << "no corpus";
  for (const char* file :
       {"png/pngsuite/basn6a08.png", "png/pngsuite/basn2c08.png", "png/pngsuite/tbrn2c08.png"}) {
    SCOPED_TRACE(file);
    LONG w = 0, h = 0;
    const Bytes original = ImportWith<vx::PngImageImportCreator>(corpus / file, &w, &h);
    // Empty means that Create or Import failed, and there would be no pixels to export.
    ASSERT_FALSE(original.empty());
    // Only the lossless flag is put; quality and method keep their defaults.
    exporter_->put_Lossless(1);
    ASSERT_EQ(ExportTo(dir_ / "trip.webp", w, h, original), S_OK);
    LONG ww = 0, wh = 0;
    const Bytes webp = ImportWith<vx::WebpImageImportCreator>(dir_ / "trip.webp", &ww, &wh);
    EXPECT_EQ(ww, w);
    EXPECT_EQ(wh, h);
    EXPECT_TRUE(vxtest::SameBytes(webp, original));
    comrt::ComPtr<IUnknown> pngHolder;
    vx::PngExport* png = nullptr;
    ASSERT_EQ((vx::CreateComObject<vx::PngExport, vx::CountModel::Plain>(pngHolder, &png)), S_OK);
    comrt::Bstr back(vxtest::Wide(dir_ / "back.png"));
    // Exports the pixels read from the WebP file, not the originals, so the second half of the
    // trip depends on the first.
    ASSERT_EQ(png->Export(back.Get(), ww, wh, const_cast<BYTE*>(webp.data())), S_OK);
    LONG bw = 0, bh = 0;
    // The comparison is with the first import, so a loss at any step of the chain shows here.
    EXPECT_TRUE(vxtest::SameBytes(
        ImportWith<vx::PngImageImportCreator>(dir_ / "back.png", &bw, &bh), original));
  }
}

}  // namespace

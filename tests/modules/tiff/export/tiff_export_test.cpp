// TiffExport: the settings and their limits, the 28-byte record, Load taking a record whole or
// leaving everything as it was, and the settings and metadata acting on the file it writes, as
// libtiff reads it.
#include "tiff/export/tiff_export.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "comrt/bstr.h"
#include "comrt/com_ptr.h"
#include "tests/core/metadata/icc_maker.h"
#include "tests/support/same_bytes.h"
#include "tests/support/scripted_stream.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using vxtest::ScriptedStream;

// Member order matters: the braced rows below fill it as compression, predictor, quality, the same
// order as the fields of the record. The defaulted equality lets one EXPECT_EQ compare all three.
struct Settings {
  LONG compression, predictor, quality;
  bool operator==(const Settings&) const = default;
};

class TiffExportTest : public ::testing::Test {
 protected:
  // exporter_ is a bare pointer to the object that holder_ keeps alive, so it is good only as long
  // as holder_ holds its reference.
  TiffExportTest() { exporter_ = Make(holder_); }
  static vx::TiffExport* Make(comrt::ComPtr<IUnknown>& holder) {
    vx::TiffExport* e = nullptr;
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's argument. EXPECT is used because ASSERT cannot return from a function that has a
    // value to return.
    EXPECT_EQ((vx::CreateComObject<vx::TiffExport, vx::CountModel::Plain>(holder, &e)), S_OK);
    return e;
  }
  static Settings Stored(vx::TiffExport* e) {
    // -1 is outside the range of every setting, so a getter that reports S_OK without writing its
    // value shows up as a mismatch.
    Settings s{-1, -1, -1};
    EXPECT_EQ(e->get_Compression(&s.compression), S_OK);
    EXPECT_EQ(e->get_Predictor(&s.predictor), S_OK);
    EXPECT_EQ(e->get_JpegQuality(&s.quality), S_OK);
    return s;
  }
  // Expects S_OK for values out of range too: the setters limit or ignore such values rather than
  // fail, and the rows of the first test rely on it.
  static void Put(vx::TiffExport* e, const Settings& s) {
    EXPECT_EQ(e->put_Compression(s.compression), S_OK);
    EXPECT_EQ(e->put_Predictor(s.predictor), S_OK);
    EXPECT_EQ(e->put_JpegQuality(s.quality), S_OK);
  }
  HRESULT ExportTo(const fs::path& path) {
    // Four bytes for each of 6 by 4 pixels, 96 in all. The fourth channel is 0x80 as well, so the
    // picture is not opaque.
    const Bytes picture(6 * 4 * 4, 0x80);
    comrt::Bstr name(vxtest::Wide(path));
    return exporter_->Export(name.Get(), 6, 4, const_cast<BYTE*>(picture.data()));
  }

  vxtest::TempDir dir_;
  comrt::ComPtr<IUnknown> holder_;
  vx::TiffExport* exporter_ = nullptr;
};

// The record's bytes for a marker and three fields, little-endian.
Bytes Record(const CLSID& marker, int32_t compression, int32_t predictor, int32_t quality) {
  // The marker takes 16 bytes and the fields 4 each, which makes 28. Each field goes lowest byte
  // first: 32773 is 0x8005 and becomes 05 80 00 00, while -1 becomes four FF bytes.
  Bytes b(16);
  std::memcpy(b.data(), &marker, 16);
  for (int32_t v : {compression, predictor, quality}) {
    for (int shift = 0; shift < 32; shift += 8) b.push_back(static_cast<uint8_t>(v >> shift));
  }
  return b;
}

TEST_F(TiffExportTest, PutsLimitOrIgnoreTheirValuesAndMarkTheSettingsChanged) {
  EXPECT_EQ(Stored(exporter_), (Settings{VXT_TIFF_LZW, 1, 75}));
  const struct {
    Settings put, stored;
  } rows[] = {
      {{VXT_TIFF_JPEG, 0, 40}, {VXT_TIFF_JPEG, 0, 40}},
      {{VXT_TIFF_PACKBITS, 7, -5}, {VXT_TIFF_PACKBITS, 1, 0}},
      {{6, -1, 150}, {VXT_TIFF_PACKBITS, 1, 100}},  // Old JPEG is no choice: kept as it was
      {{VXT_TIFF_NONE, 0, 100}, {VXT_TIFF_NONE, 0, 100}},
      {{VXT_TIFF_DEFLATE, 0, 0}, {VXT_TIFF_DEFLATE, 0, 0}},
      {{4, 1, 1}, {VXT_TIFF_DEFLATE, 1, 1}},  // nor is CCITT G4
  };
  // One exporter goes through the rows in order, so a refused compression shows the one the row
  // before it left: 6 leaves PackBits, 4 leaves Deflate. Reordering the rows changes what these
  // two must expect. A predictor other than 0 becomes 1, and quality is held to 0 to 100, so -5
  // gives 0 and 150 gives 100.
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message()
                 << row.put.compression << " " << row.put.predictor << " " << row.put.quality);
    ScriptedStream s;
    // Saving with TRUE clears the changed mark, so that each row starts clean and the next put
    // alone has to set it.
    ASSERT_EQ(exporter_->Save(&s, TRUE), S_OK);
    ASSERT_EQ(exporter_->IsDirty(), S_FALSE);
    // Put on its own first, to show that one call marks the settings changed, even in the rows
    // where the value is refused.
    EXPECT_EQ(exporter_->put_Compression(row.put.compression), S_OK);
    EXPECT_EQ(exporter_->IsDirty(), S_OK);
    Put(exporter_, row.put);
    EXPECT_EQ(Stored(exporter_), row.stored);
  }
  EXPECT_EQ(exporter_->get_Compression(nullptr), E_POINTER);
  EXPECT_EQ(exporter_->get_Predictor(nullptr), E_POINTER);
  EXPECT_EQ(exporter_->get_JpegQuality(nullptr), E_POINTER);
}

TEST_F(TiffExportTest, TheRecordIsTheMarkerThenThreeLittleEndianFields) {
  Put(exporter_, {VXT_TIFF_PACKBITS, 0, 33});
  ScriptedStream saved;
  ASSERT_EQ(exporter_->Save(&saved, TRUE), S_OK);
  // The number 32773 is written out rather than named, which pins the value that stored records
  // hold for PackBits.
  EXPECT_TRUE(vxtest::SameBytes(saved.bytes, Record(CLSID_TiffExport, 32773, 0, 33)));
  ULARGE_INTEGER size{};
  EXPECT_EQ(exporter_->GetSizeMax(&size), S_OK);
  EXPECT_EQ(size.QuadPart, saved.bytes.size());
}

TEST_F(TiffExportTest, LoadTakesAWholeGoodRecordOrChangesNothing) {
  // Differs from a new exporter's LZW, 1 and 75 in every field, so a failed Load that fell back to
  // the defaults would be caught as surely as one that took some of the fields.
  const Settings before{VXT_TIFF_JPEG, 0, 20};
  Bytes cut = Record(CLSID_TiffExport, 8, 0, 90);
  // 27 bytes remain: the marker and two fields are whole and the last lacks its top byte, so Load
  // can find the fault only after reading good fields.
  cut.resize(cut.size() - 1);
  const struct {
    const char* name;
    Bytes record;
    HRESULT result;
    Settings stored;
  } rows[] = {
      {"good", Record(CLSID_TiffExport, 8, 1, 90), S_OK, {VXT_TIFF_DEFLATE, 1, 90}},
      {"every field at its limit", Record(CLSID_TiffExport, 1, 0, 0), S_OK, {VXT_TIFF_NONE, 0, 0}},
      {"a compression it does not write", Record(CLSID_TiffExport, 6, 1, 90), E_FAIL, before},
      {"predictor 2", Record(CLSID_TiffExport, 5, 2, 90), E_FAIL, before},
      {"quality 101", Record(CLSID_TiffExport, 5, 1, 101), E_FAIL, before},
      {"quality -1", Record(CLSID_TiffExport, 5, 1, -1), E_FAIL, before},
      {"cut in the last field", cut, E_FAIL, before},
      {"the WebP exporter's marker",
       Record(comrt::MakeGuid("9FDD3667-373D-4629-8CEA-5CC37E7E15EC"), 5, 1, 90), E_FAIL, before},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    comrt::ComPtr<IUnknown> holder;
    vx::TiffExport* e = Make(holder);
    Put(e, before);
    ScriptedStream s;
    s.bytes = row.record;
    EXPECT_EQ(e->Load(&s), row.result);
    EXPECT_EQ(Stored(e), row.stored);
    // Put has marked the exporter changed. A good Load leaves it matching its record, hence clean;
    // a failed one must leave the mark standing, since the earlier changes are still unsaved.
    EXPECT_EQ(e->IsDirty(), row.result == S_OK ? S_FALSE : S_OK);
  }
}

// What libtiff reads of the written file.
struct Written {
  // The zeros stay when the file does not open or a tag is missing. Zero is no valid compression
  // or sample count, so the comparisons then fail; a zero iccBytes, though, only means something
  // beside those checks.
  uint16_t compression = 0, predictor = 0, samples = 0;
  uint32_t iccBytes = 0;
  float xResolution = 0;
};

Written ReadWritten(const fs::path& file) {
  Written w;
  TIFF* tif = TIFFOpen(file.c_str(), "r");
  if (tif == nullptr) return w;
  TIFFGetField(tif, TIFFTAG_COMPRESSION, &w.compression);
  // The defaulted call gives libtiff's own value, 1 for no prediction, when the codec knows the
  // tag but the file does not hold it.
  TIFFGetFieldDefaulted(tif, TIFFTAG_PREDICTOR, &w.predictor);
  TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &w.samples);
  void* icc = nullptr;
  // libtiff hands out the length and a pointer to memory it owns, which must not be freed here and
  // ends with TIFFClose. Only the length is kept.
  TIFFGetField(tif, TIFFTAG_ICCPROFILE, &w.iccBytes, &icc);
  TIFFGetField(tif, TIFFTAG_XRESOLUTION, &w.xResolution);
  TIFFClose(tif);
  return w;
}

TEST_F(TiffExportTest, TheSettingsAndMetadataOfTheMomentShapeEachExport) {
  ASSERT_EQ(ExportTo(dir_ / "defaults.tif"), S_OK);
  Written w = ReadWritten(dir_ / "defaults.tif");
  EXPECT_EQ(w.compression, COMPRESSION_LZW);
  EXPECT_EQ(w.predictor, PREDICTOR_HORIZONTAL);
  EXPECT_EQ(w.samples, 4);
  EXPECT_EQ(w.iccBytes, 0u);
  // The same exporter writes both files, so the second shows that settings and metadata are read
  // at each export and not fixed by the first.
  Put(exporter_, {VXT_TIFF_JPEG, 1, 50});
  comrt::ComPtr<IZUZavezExportMetadata> metadata;
  ASSERT_EQ(holder_->QueryInterface(IID_IZUZavezExportMetadata, metadata.PutVoid()), S_OK);
  const Bytes profile = vxtest::MakeIccProfile("Test", 0);
  ASSERT_EQ(metadata->SetIccProfile(profile.data(), static_cast<LONG>(profile.size())), S_OK);
  ASSERT_EQ(metadata->SetResolution(11811, 11811), S_OK);
  ASSERT_EQ(ExportTo(dir_ / "jpeg.tif"), S_OK);
  w = ReadWritten(dir_ / "jpeg.tif");
  EXPECT_EQ(w.compression, COMPRESSION_JPEG);
  // JPEG is written without the alpha channel: three samples from the same four-channel picture
  // that gave four under LZW.
  EXPECT_EQ(w.samples, 3);
  EXPECT_EQ(w.iccBytes, profile.size());
  // 11811 pixels per metre times 0.0254 is 299.9994 per inch. EXPECT_FLOAT_EQ allows only about
  // 0.0001 here, so the exporter has to write the rounded 300.
  EXPECT_FLOAT_EQ(w.xResolution, 300.0f);
}

}  // namespace

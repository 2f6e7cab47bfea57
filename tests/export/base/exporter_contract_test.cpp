// The exporter contract, once for the six exporters (the four of libvximgio, WebP and TIFF): the
// interfaces each answers, its class, page and record size, the dirty flag through puts, saves and
// loads, the record's marker, cut records and the failure codes of host streams, Export's
// refusals (a zero side over an existing file among them) and failures, and for libvximgio's
// exporters the files they write and the metadata each takes, which leaves the file as it was when
// nothing is set. A small traits type says what differs between the formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "comrt/alloc.h"
#include "comrt/bstr.h"
#include "comrt/com_ptr.h"
#include "comrt/storage.h"
#include "export/bmp/bitmap_export.h"
#include "export/jpeg/jpeg_export.h"
#include "export/png/png_export.h"
#include "export/tga/targa_export.h"
#include "platform/clock.h"
#include "tests/core/metadata/icc_maker.h"
#include "tests/support/same_bytes.h"
#include "tests/support/scripted_stream.h"
#include "tests/support/test_support.h"
#include "tiff/export/tiff_export.h"
#include "webgif/export/webp_export.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using vxtest::ScriptedStream;

// One setting of a format, applied through its settings interface.
template <class Export>
struct Setting {
  // Shown through SCOPED_TRACE when a check fails. Names may repeat within a format (each Targa
  // depth has a "plain"), so they are labels, not keys.
  const char* name;
  // Runs on an exporter that already exists and returns nothing, so the result of each put is
  // dropped. A value the exporter refused would show only in the files compared later.
  std::function<void(Export*)> apply;
};

// What the suite needs of one format. passesStreamFailures: a failing host stream's own code
// comes back from Save and Load (BMP) rather than E_FAIL. kFieldEnds: where each field of the
// record ends; kLeastRecord: the shortest record that Load takes (JPEG's fields after the
// quality are each taken when present). ChangeEvery: a value other than the default in every
// field. kWrittenBefore: the SHA-256 of the
// file each setting gives for Picture(6, 5), recorded from the writers before they could hold
// metadata (with Debian's libpng, zlib and libjpeg-turbo). kMetadata: whether the exporter
// answers IZUZavezExportMetadata and, when it does, the largest profile, EXIF block and XMP
// packet it takes (0: that kind is not held).
template <class Export>
struct ExporterCase;

template <>
struct ExporterCase<vx::BitmapExport> {
  static constexpr const CLSID& kClassId = CLSID_BitmapExport;
  static constexpr const CLSID& kMarker = CLSID_TargaExport;  // as hosts' records have it
  static constexpr const CLSID& kPage = CLSID_BitmapProp;
  static constexpr const IID& kSettings = IID_IBitmapExportCtrl;
  static constexpr ULONG kRecordSize = 17;
  static constexpr bool kPassesStreamFailures = true;
  static constexpr bool kMetadata = true;
  static constexpr bool kResolution = true;
  static constexpr size_t kBlockMax[3] = {0, 0, 0};  // the resolution alone
  // A row's byte count and the height are signed 32-bit fields; rows that wide cannot be
  // made here, so the limits are read, not written up to.
  static constexpr LONG kMaxSide[2] = {0x7FFFFFFF / 4, 0x7FFFFFFF};
  static constexpr bool kWritesItsLimits = false;
  static constexpr bool kAlphaKept[3] = {false, false, true};  // as Settings(): 16, 24, 32
  static void Change(vx::BitmapExport* e) { e->put_BitDepth(16); }
  static constexpr size_t kFieldEnds[] = {17};
  static constexpr size_t kLeastRecord = 17;
  static void ChangeEvery(vx::BitmapExport* e) { e->put_BitDepth(24); }
  static constexpr const char* kWrittenBefore[] = {
      "1e299ccc105d2e0553ec7adc6d0131299d155afe1fd19eabd65820ddc487de0b",
      "43194eff6a9a75bcbee885d7f843b02d61417de0e9d0394e070e425631ab511e",
      "a0c53443115a3ee5e26218902648ffacfea39c3194e1de59180d41681c556d70",
  };
  static std::vector<Setting<vx::BitmapExport>> Settings() {
    return {{"16 bits", [](auto* e) { e->put_BitDepth(16); }},
            {"24 bits", [](auto* e) { e->put_BitDepth(24); }},
            {"32 bits", [](auto* e) { e->put_BitDepth(32); }}};
  }
};

template <>
struct ExporterCase<vx::TargaExport> {
  static constexpr const CLSID& kClassId = CLSID_TargaExport;
  static constexpr const CLSID& kMarker = CLSID_TargaExport;
  static constexpr const CLSID& kPage = CLSID_TargaProp;
  static constexpr const IID& kSettings = IID_ITargaExportCtrl;
  static constexpr ULONG kRecordSize = 21;
  static constexpr bool kPassesStreamFailures = false;
  static constexpr bool kMetadata = false;
  static void Change(vx::TargaExport* e) { e->put_RLE(1); }
  static constexpr LONG kMaxSide[2] = {65535, 65535};  // the header's 16-bit fields
  static constexpr bool kWritesItsLimits = true;
  static constexpr bool kAlphaKept[6] = {false, false, false, false, true, true};
  static constexpr size_t kFieldEnds[] = {17, 21};
  static constexpr size_t kLeastRecord = 21;
  static void ChangeEvery(vx::TargaExport* e) {
    e->put_BitDepth(16);
    e->put_RLE(7);
  }
  static constexpr const char* kWrittenBefore[] = {
      "bbeabcb82c2e1cf16a4d415635f38e0d62706b55c523eeb424aae7bdd20221e1",
      "16e38b9f26857c83871fbf5a70f2b86b6904d6ac5b8f1be120a20d86d4de0740",
      "3d60791687fd2ac37b9c34c56388b3f5464c57bae1cfb10ff2fdab9a7ae1d293",
      "943e241d822bc4db658c8f7aa147bb18fb2070e5bb064225508935b2a5bc8248",
      "b3ceb2bd8404d14ba358f5376e9e2a2415fde7464196db707d06bebdb84bf80c",
      "287c461947f4f6d93acd855ccbdeda87c0f5f6a9c4e04256bfd9a3beff39ea7b",
  };
  static std::vector<Setting<vx::TargaExport>> Settings() {
    std::vector<Setting<vx::TargaExport>> settings;
    for (BYTE depth : {BYTE{16}, BYTE{24}, BYTE{32}}) {
      for (LONG rle : {0, 1}) {
        settings.push_back({rle != 0 ? "run-length" : "plain", [=](auto* e) {
                              e->put_BitDepth(depth);
                              e->put_RLE(rle);
                            }});
      }
    }
    return settings;
  }
};

template <>
struct ExporterCase<vx::PngExport> {
  static constexpr const CLSID& kClassId = CLSID_PngExport;
  static constexpr const CLSID& kMarker = CLSID_JpegExport;  // as hosts' records have it
  static constexpr const CLSID& kPage = CLSID_PngProp;
  static constexpr const IID& kSettings = IID_IPngExportCtrl;
  static constexpr ULONG kRecordSize = 24;
  static constexpr bool kPassesStreamFailures = false;
  static constexpr bool kMetadata = true;
  static constexpr bool kResolution = true;
  // Pillow refuses a file whose iCCP inflates past 1 MiB.
  static constexpr size_t kBlockMax[3] = {1 << 20, 16 << 20, 16 << 20};
  static constexpr LONG kMaxSide[2] = {1000000, 1000000};  // libpng's limits, for writing too
  static constexpr bool kWritesItsLimits = true;
  static constexpr bool kAlphaKept[6] = {true, true, true, true, true, true};
  static void Change(vx::PngExport* e) { e->put_Interlaced(1); }
  static constexpr size_t kFieldEnds[] = {20, 24};
  static constexpr size_t kLeastRecord = 24;
  static void ChangeEvery(vx::PngExport* e) {
    e->put_CompressionLevel(9);
    e->put_Interlaced(1);
  }
  static constexpr const char* kWrittenBefore[] = {
      "067224e598c1a151e9c9a8e7f9c66538bd4c1c94a2a53697a97b1ea8d639dbcd",
      "a1150532258d18cd0cb21450a5e0e286f4cbc4ba27b3b6fbb57c9745a1aec23c",
      "977557ce84541f2eed1898433395951776fdb74d7844c73cf687a35d24b73cc1",
      "270ecaa7edbf6ac3e489c1de4da0692d436ebb692ff1ee0d5e8266109ca72ce8",
      "59b8a24a58959bcf2cfba17e045e3e0de22bdb49ff82771d27105b112b90542a",
      "922b6e89ac90fd6960473f52667242ef9d11027bef1ac6e7a595855519791607",
  };
  static std::vector<Setting<vx::PngExport>> Settings() {
    std::vector<Setting<vx::PngExport>> settings;
    for (LONG level : {0, 6, 9}) {
      for (LONG interlaced : {0, 1}) {
        settings.push_back({interlaced != 0 ? "interlaced" : "plain", [=](auto* e) {
                              e->put_CompressionLevel(level);
                              e->put_Interlaced(interlaced);
                            }});
      }
    }
    return settings;
  }
};

template <>
struct ExporterCase<vx::JpegExport> {
  static constexpr const CLSID& kClassId = CLSID_JpegExport;
  static constexpr const CLSID& kMarker = CLSID_JpegExport;
  static constexpr const CLSID& kPage = CLSID_JpegProp;
  static constexpr const IID& kSettings = IID_IJpegExportCtrl;
  static constexpr ULONG kRecordSize = 32;
  static constexpr bool kPassesStreamFailures = false;
  static constexpr bool kMetadata = true;
  static constexpr bool kResolution = true;
  // 255 APP2 markers of 65,519 bytes; one APP1 marker less its signature.
  static constexpr size_t kBlockMax[3] = {16707345, 65527, 65504};
  static constexpr LONG kMaxSide[2] = {65500, 65500};  // libjpeg's JPEG_MAX_DIMENSION
  static constexpr bool kWritesItsLimits = true;
  static constexpr bool kAlphaKept[7] = {false, false, false, false, false, false, false};
  static void Change(vx::JpegExport* e) { e->put_Quality(40); }
  static constexpr size_t kFieldEnds[] = {20, 21, 25, 26, 27, 28, 32};
  static constexpr size_t kLeastRecord = 20;
  static void ChangeEvery(vx::JpegExport* e) {
    e->put_Quality(40);
    e->put_Baseline(0);
    e->put_DCTMethod(VXT_DCT_FLOAT);
    e->put_Grayscale(1);
    e->put_Optimize(1);
    e->put_Progressive(1);
    e->put_SmoothingFactor(60);
  }
  static constexpr const char* kWrittenBefore[] = {
      "ee3a66dcfe09ff5bd530fc8a44bda3831951793cbe239e78aea85cc47143ab53",
      "cd2e6ea068d96d828fa92acf5e5e7550c4b9f092194b932b646e114c7afe2851",
      "af1fdfc18d4ebac4d03ecfe72b4bfcd92371e0da08ee603c7c290c6dd503bbb3",
      "3c93640d9dbf65b83fff4c0f3046f16763c4fa1c9aff8626e32819bb85f49018",
      "32328cfa8e1dd76654580f6c0e6969f141c9b565e196afa4ac91652d537a6c06",
      "481a247fceabe930764796c660649006fa3c274b8755166b94b5ce0219001906",
      "26c5d11fd940cef4824dd34d8cdb4fc6cb5b8ef6ad79198da9d0e6e7090e260d",
  };
  static std::vector<Setting<vx::JpegExport>> Settings() {
    return {{"defaults", [](auto*) {}},
            {"fast DCT", [](auto* e) { e->put_DCTMethod(VXT_DCT_IFAST); }},
            {"float DCT", [](auto* e) { e->put_DCTMethod(VXT_DCT_FLOAT); }},
            {"grey", [](auto* e) { e->put_Grayscale(1); }},
            {"optimized", [](auto* e) { e->put_Optimize(1); }},
            {"progressive", [](auto* e) { e->put_Progressive(1); }},
            {"smoothing", [](auto* e) { e->put_SmoothingFactor(60); }}};
  }
};

template <>
struct ExporterCase<vx::WebpExport> {
  static constexpr const CLSID& kClassId = CLSID_WebpExport;
  static constexpr const CLSID& kMarker = CLSID_WebpExport;
  static constexpr const CLSID& kPage = CLSID_WebpProp;
  static constexpr const IID& kSettings = IID_IWebpExportCtrl;
  static constexpr ULONG kRecordSize = 28;
  static constexpr bool kPassesStreamFailures = false;
  static constexpr bool kMetadata = true;
  static constexpr bool kResolution = false;
  static constexpr size_t kBlockMax[3] = {16 << 20, 16 << 20, 16 << 20};
  static constexpr LONG kMaxSide[2] = {16383, 16383};  // the 14-bit sides of the format
  static constexpr bool kWritesItsLimits = true;
  static constexpr bool kAlphaKept[3] = {true, true, true};  // lossy files too, in ALPH
  static void Change(vx::WebpExport* e) { e->put_Method(1); }
  static constexpr size_t kFieldEnds[] = {20, 24, 28};
  static constexpr size_t kLeastRecord = 28;
  static void ChangeEvery(vx::WebpExport* e) {
    e->put_Quality(5);
    e->put_Lossless(1);
    e->put_Method(1);
  }
  static std::vector<Setting<vx::WebpExport>> Settings() {
    return {{"defaults", [](auto*) {}},
            {"quality 5, fastest",
             [](auto* e) {
               e->put_Quality(5);
               e->put_Method(0);
             }},
            {"lossless, smallest", [](auto* e) {
               e->put_Lossless(1);
               e->put_Method(6);
             }}};
  }
};

template <>
struct ExporterCase<vx::TiffExport> {
  static constexpr const CLSID& kClassId = CLSID_TiffExport;
  static constexpr const CLSID& kMarker = CLSID_TiffExport;
  static constexpr const CLSID& kPage = CLSID_TiffProp;
  static constexpr const IID& kSettings = IID_ITiffExportCtrl;
  static constexpr ULONG kRecordSize = 28;
  static constexpr bool kPassesStreamFailures = false;
  static constexpr bool kMetadata = true;
  static constexpr bool kResolution = true;
  static constexpr size_t kBlockMax[3] = {16 << 20, 16 << 20, 16 << 20};
  // A row of 32-bit pixels counts its bytes in 32 bits; too large to write in a test.
  static constexpr LONG kMaxSide[2] = {0x7FFFFFFF / 4, 0x7FFFFFFF};
  static constexpr bool kWritesItsLimits = false;
  // Every compression of Settings() keeps alpha but JPEG.
  static constexpr bool kAlphaKept[5] = {true, true, true, true, false};
  static void Change(vx::TiffExport* e) { e->put_Compression(VXT_TIFF_DEFLATE); }
  static constexpr size_t kFieldEnds[] = {20, 24, 28};
  static constexpr size_t kLeastRecord = 28;
  static void ChangeEvery(vx::TiffExport* e) {
    e->put_Compression(VXT_TIFF_DEFLATE);
    e->put_Predictor(0);
    e->put_JpegQuality(60);
  }
  static std::vector<Setting<vx::TiffExport>> Settings() {
    std::vector<Setting<vx::TiffExport>> settings;
    for (LONG compression :
         {VXT_TIFF_NONE, VXT_TIFF_LZW, VXT_TIFF_DEFLATE, VXT_TIFF_PACKBITS, VXT_TIFF_JPEG}) {
      settings.push_back({"a compression", [=](auto* e) {
                            e->put_Compression(compression);
                            e->put_Predictor(0);
                            e->put_JpegQuality(60);
                          }});
    }
    return settings;
  }
};

// A buffer whose channels vary by position.
Bytes Picture(LONG width, LONG height) {
  // Four bytes for each pixel with no padding between rows, so Picture(6, 5) is 120 bytes. Neither
  // side may be negative, as the casts would turn it into a huge size.
  Bytes p(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  // The product alone would repeat every 256 bytes, or 64 pixels. The shift adds one for each 32
  // bytes, so byte 256 is 8 where byte 0 is 0, and rows or pixels written in the wrong place are
  // less likely to match.
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 37 + (i >> 5));
  return p;
}

// A clock that stands still: each reading gives the same value, so exports made at different
// moments can be compared byte for byte.
uint32_t FiveMilliseconds() { return 5; }

// Fixture for the tests run over all five exporters, and base of the two narrower suites below. It
// depends on a template parameter, so tests reach its members through this-> or TestFixture::.
template <class Export>
class ExporterContract : public ::testing::Test {
 protected:
  using Case = ExporterCase<Export>;

  // The dither phase of 16-bit files follows the clock; two exports must be able to agree.
  void SetUp() override { vx::SetMillisecondsSourceForTesting(&FiveMilliseconds); }
  // gtest calls this even after a failed assertion, so the fixed clock does not stay in place for
  // tests outside this fixture.
  void TearDown() override { vx::SetMillisecondsSourceForTesting(nullptr); }

  // An exporter made as its class factory makes it.
  struct Made {
    // Holds the reference that keeps the exporter alive. The raw pointer beside it adds none, so
    // object must not be used once the Made is gone.
    comrt::ComPtr<IUnknown> holder;
    Export* object = nullptr;
    Export* operator->() const { return object; }
  };
  static Made Make() {
    Made m;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
    // stand in a function that returns one.
    EXPECT_EQ((vx::CreateComObject<Export, Export::kCountModel>(m.holder, &m.object)), S_OK);
    return m;
  }
  // The record the exporter would write now. Passing FALSE leaves the dirty flag alone, so a test
  // can take a record between two IsDirty checks without changing their outcome.
  static Bytes Saved(Export* e) {
    ScriptedStream s;
    EXPECT_EQ(e->Save(&s, FALSE), S_OK);
    return s.bytes;
  }
  static HRESULT ExportTo(Export* e, const fs::path& path, LONG w, LONG h, const Bytes& data) {
    // Kept in a local so that the string lives until Export has returned.
    comrt::Bstr name(vxtest::Wide(path));
    // Export takes a pointer to non-const bytes, hence the cast. Tests give one picture to several
    // exports and compare the files, so Export must only read it.
    return e->Export(name.Get(), w, h, const_cast<BYTE*>(data.data()));
  }
  // What a failing host stream's code becomes.
  static HRESULT StreamFailure(HRESULT code) { return Case::kPassesStreamFailures ? code : E_FAIL; }

  vxtest::TempDir dir_;
};

using Exporters = ::testing::Types<vx::BitmapExport, vx::TargaExport, vx::PngExport, vx::JpegExport,
                                   vx::WebpExport, vx::TiffExport>;
// Makes every TYPED_TEST of this suite run once for each listed type. It has to come before the
// first of them.
TYPED_TEST_SUITE(ExporterContract, Exporters);

TYPED_TEST(ExporterContract, AnswersItsInterfacesButNotIPersistAlone) {
  auto m = this->Make();
  for (const IID* iid : {&IID_IZUZavezExport, &TestFixture::Case::kSettings,
                         &IID_ISpecifyPropertyPages, &IID_IPersistStream, &IID_IUnknown}) {
    // Neither null nor a usable address, so the checks can tell whether QueryInterface wrote the
    // pointer at all.
    void* p = reinterpret_cast<void*>(0xdeadbeef);
    EXPECT_EQ(m.holder->QueryInterface(*iid, &p), S_OK);
    // A successful query adds a reference that has to be given back, or the exporter would outlive
    // its holder. The cast works because each COM interface begins with the methods of IUnknown.
    if (p != nullptr) static_cast<IUnknown*>(p)->Release();
  }
  // Another format's settings interface: the BMP one, or the JPEG one for the BMP exporter.
  const IID& foreign = TestFixture::Case::kSettings == IID_IBitmapExportCtrl
                           ? IID_IJpegExportCtrl
                           : IID_IBitmapExportCtrl;
  // IPersist is refused even though IPersistStream derives from it. A refused query must also set
  // the pointer to null, not leave the caller's old value there.
  for (const IID* iid : {&IID_IPersist, &IID_IMarshal, &foreign, &IID_IZUZavezImageMetadata}) {
    void* p = reinterpret_cast<void*>(0xdeadbeef);
    EXPECT_EQ(m.holder->QueryInterface(*iid, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
  }
  // Asked apart from the two loops, since the right answer depends on the format. A refusal has to
  // null p, or the release below would go through the marker address.
  void* p = reinterpret_cast<void*>(0xdeadbeef);
  EXPECT_EQ(m.holder->QueryInterface(IID_IZUZavezExportMetadata, &p),
            TestFixture::Case::kMetadata ? S_OK : E_NOINTERFACE);
  if (p != nullptr) static_cast<IUnknown*>(p)->Release();
}

// Files written with no metadata given stay, byte for byte, what the writers wrote before the
// metadata interface existed.
template <class Export>
class LibraryExporterContract : public ExporterContract<Export> {};
using LibraryExporters =
    ::testing::Types<vx::BitmapExport, vx::TargaExport, vx::PngExport, vx::JpegExport>;
// Tests of this derived fixture run for the four listed types only; those of ExporterContract are
// not run a second time.
TYPED_TEST_SUITE(LibraryExporterContract, LibraryExporters);

TYPED_TEST(LibraryExporterContract, WritesTheFilesItWroteBefore) {
  const Bytes picture = Picture(6, 5);
  const auto settings = TestFixture::Case::Settings();
  // Stops the test before the loop could read past the end of the digests.
  ASSERT_EQ(settings.size(), std::size(TestFixture::Case::kWrittenBefore));
  for (size_t i = 0; i < settings.size(); ++i) {
    SCOPED_TRACE(testing::Message() << i << ": " << settings[i].name);
    // A new exporter for each setting, so that nothing carries over: JPEG's "progressive" is
    // written without the "optimized" set one turn earlier.
    auto m = this->Make();
    settings[i].apply(m.object);
    ASSERT_EQ(this->ExportTo(m.object, this->dir_ / "file", 6, 5, picture), S_OK);
    const Bytes written = vxtest::ReadFileBytes(this->dir_ / "file");
    EXPECT_EQ(vxtest::Sha256Hex(written.data(), written.size()),
              TestFixture::Case::kWrittenBefore[i]);
  }
}

// The exporters that answer IZUZavezExportMetadata.
template <class Export>
class MetadataExporterContract : public ExporterContract<Export> {};
using MetadataExporters = ::testing::Types<vx::BitmapExport, vx::PngExport, vx::JpegExport,
                                           vx::WebpExport, vx::TiffExport>;
TYPED_TEST_SUITE(MetadataExporterContract, MetadataExporters);

// A profile Little CMS reads, padded with zeros to size bytes (its header saying so).
Bytes ProfileOfSize(size_t size) {
  Bytes profile = vxtest::MakeIccProfile("Test", 0);
  if (size < profile.size()) return profile;
  profile.resize(size, 0);
  for (int i = 0; i < 4; ++i)
    profile[static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (24 - 8 * i));
  return profile;
}

TYPED_TEST(MetadataExporterContract, TakesWhatItsFormatHolds) {
  auto m = this->Make();
  comrt::ComPtr<IZUZavezExportMetadata> md;
  ASSERT_EQ(m.holder->QueryInterface(IID_IZUZavezExportMetadata, md.PutVoid()), S_OK);
  // Plain functions rather than member pointers, which GCC's sanitizer build misreads.
  using Setter = HRESULT (*)(IZUZavezExportMetadata*, const BYTE*, LONG);
  const struct {
    const char* name;
    Setter set;
  } kinds[] = {
      {"profile",
       [](IZUZavezExportMetadata* m, const BYTE* d, LONG n) { return m->SetIccProfile(d, n); }},
      {"exif", [](IZUZavezExportMetadata* m, const BYTE* d, LONG n) { return m->SetExif(d, n); }},
      {"xmp", [](IZUZavezExportMetadata* m, const BYTE* d, LONG n) { return m->SetXmp(d, n); }}};
  for (size_t k = 0; k < std::size(kinds); ++k) {
    SCOPED_TRACE(kinds[k].name);
    const size_t max = TestFixture::Case::kBlockMax[k];
    // A profile is taken only when readers would take it: one Little CMS builds a transform from.
    const bool profile = k == 0;
    const Bytes block = profile ? ProfileOfSize(max + 1) : Bytes(max + 1, 0x42);
    const Bytes small = profile ? vxtest::MakeIccProfile("Test", 0) : Bytes(1, 0x42);
    IZUZavezExportMetadata* e = md.Get();
    const Setter set = kinds[k].set;
    EXPECT_EQ(set(e, small.data(), static_cast<LONG>(small.size())), max > 0 ? S_OK : E_NOTIMPL);
    if (max > 0) {
      const Bytes atMax = profile ? ProfileOfSize(max) : block;
      EXPECT_EQ(set(e, atMax.data(), static_cast<LONG>(max)), S_OK);
      EXPECT_EQ(set(e, block.data(), static_cast<LONG>(max + 1)), E_INVALIDARG);
    }
    if (profile && max > 0) {
      const Bytes noise(600, 0x42);
      Bytes headerOnly(small.begin(), small.begin() + 128);
      headerOnly[0] = headerOnly[1] = 0;
      headerOnly[2] = 0;
      headerOnly[3] = 128;
      EXPECT_EQ(set(e, noise.data(), static_cast<LONG>(noise.size())), E_INVALIDARG);
      EXPECT_EQ(set(e, headerOnly.data(), 128), E_INVALIDARG);
    }
    EXPECT_EQ(set(e, block.data(), -1), E_INVALIDARG);
    EXPECT_EQ(set(e, nullptr, 5), S_OK);  // clears
    EXPECT_EQ(set(e, block.data(), 0), S_OK);
  }
  EXPECT_EQ(md->SetResolution(2835, 3780), TestFixture::Case::kResolution ? S_OK : E_NOTIMPL);
  EXPECT_EQ(md->SetResolution(-1, 2835), E_INVALIDARG);
  EXPECT_EQ(md->SetResolution(0, 0), S_OK);
}

// Metadata set and cleared again, or never set, leaves the file the exporter writes as it was;
// a resolution set shows in it.
// The further kinds, each refused as the command names it: E_NOTIMPL for a kind (or keyword)
// the format cannot hold, E_INVALIDARG for one too large or not valid there.
TYPED_TEST(MetadataExporterContract, RefusesTheFurtherKindsItCannotHold) {
  auto m = this->Make();
  comrt::ComPtr<IZUZavezExportMetadataEx> ex;
  ASSERT_EQ(m.holder->QueryInterface(IID_IZUZavezExportMetadataEx, ex.PutVoid()), S_OK);
  const bool png = TestFixture::Case::kClassId == CLSID_PngExport;
  const bool jpeg = TestFixture::Case::kClassId == CLSID_JpegExport;
  const bool tiff = TestFixture::Case::kClassId == CLSID_TiffExport;
  const HRESULT iptcHeld = png || jpeg || tiff ? S_OK : E_NOTIMPL;
  const Bytes iptc = {0x1C, 2, 25, 0, 2, 'k', 'w'};
  EXPECT_EQ(ex->SetIptc(iptc.data(), static_cast<LONG>(iptc.size())), iptcHeld);
  // One APP13 marker; the raw-profile text within Pillow's 1 MiB; TIFF's 16 MiB for each block.
  const size_t iptcMax = png ? 500000 : jpeg ? 65506 : tiff ? size_t{16} << 20 : 0;
  if (iptcMax > 0) {
    const Bytes large(iptcMax + 1, 0x1C);
    EXPECT_EQ(ex->SetIptc(large.data(), static_cast<LONG>(iptcMax)), S_OK);
    EXPECT_EQ(ex->SetIptc(large.data(), static_cast<LONG>(iptcMax + 1)), E_INVALIDARG);
  }
  EXPECT_EQ(ex->SetIptc(nullptr, 0), S_OK);
  const std::u16string long80(80, u'k');
  const std::u16string longComment(65534, u'c');
  const struct {
    std::u16string keyword;
    std::u16string text;
    HRESULT png, jpeg, other;
  } texts[] = {
      {u"Comment", u"a comment", S_OK, S_OK, E_NOTIMPL},
      {u"comment", u"ImageMagick's own case", S_OK, S_OK, E_NOTIMPL},
      {u"Title", u"A title", S_OK, E_NOTIMPL, E_NOTIMPL},
      {u"Title", u"\u2603 snow", S_OK, E_NOTIMPL, E_NOTIMPL},
      {long80, u"keyword too long", E_INVALIDARG, E_NOTIMPL, E_NOTIMPL},
      {u" lead", u"leading space", E_INVALIDARG, E_NOTIMPL, E_NOTIMPL},
      {u"XML:com.adobe.xmp", u"<x/>", E_INVALIDARG, E_NOTIMPL, E_NOTIMPL},
      {u"Raw profile type exif", u"00", E_INVALIDARG, E_NOTIMPL, E_NOTIMPL},
      {u"Comment", longComment, S_OK, E_INVALIDARG, E_NOTIMPL},
      {u"", u"no keyword", E_INVALIDARG, E_INVALIDARG, E_NOTIMPL},
  };
  for (const auto& t : texts) {
    SCOPED_TRACE(testing::Message()
                 << "text of " << t.text.size() << " under a keyword of " << t.keyword.size());
    comrt::Bstr keyword(t.keyword), text(t.text);
    EXPECT_EQ(ex->AddText(keyword.Get(), text.Get()), png ? t.png : jpeg ? t.jpeg : t.other);
  }
  EXPECT_EQ(ex->ClearText(), S_OK);
  const HRESULT colourHeld = png ? S_OK : E_NOTIMPL;
  EXPECT_EQ(ex->SetGamma(45455), colourHeld);
  EXPECT_EQ(ex->SetChromaticities(31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000),
            colourHeld);
  EXPECT_EQ(ex->SetSrgbIntent(0), colourHeld);
  EXPECT_EQ(ex->SetGamma(-1), E_INVALIDARG);
  EXPECT_EQ(ex->SetSrgbIntent(4), E_INVALIDARG);
  EXPECT_EQ(ex->SetChromaticities(-1, 0, 0, 0, 0, 0, 0, 0), E_INVALIDARG);
  EXPECT_EQ(ex->SetGamma(0), S_OK);
  EXPECT_EQ(ex->SetChromaticities(0, 0, 0, 0, 0, 0, 0, 0), S_OK);
  EXPECT_EQ(ex->SetSrgbIntent(-1), S_OK);
}

TYPED_TEST(MetadataExporterContract, NothingSetWritesTheFileAsBefore) {
  const Bytes picture = Picture(6, 5);
  const Bytes block(40, 0x11);
  for (const auto& setting : TestFixture::Case::Settings()) {
    SCOPED_TRACE(setting.name);
    auto plain = this->Make();
    setting.apply(plain.object);
    ASSERT_EQ(this->ExportTo(plain.object, this->dir_ / "plain", 6, 5, picture), S_OK);
    auto cleared = this->Make();
    setting.apply(cleared.object);
    comrt::ComPtr<IZUZavezExportMetadata> md;
    ASSERT_EQ(cleared.holder->QueryInterface(IID_IZUZavezExportMetadata, md.PutVoid()), S_OK);
    // WebP holds no resolution; its EXIF chunk shows instead.
    if (md->SetResolution(3780, 3780) != S_OK) {
      ASSERT_EQ(md->SetExif(block.data(), 40), S_OK);
    }
    ASSERT_EQ(this->ExportTo(cleared.object, this->dir_ / "dense", 6, 5, picture), S_OK);
    md->SetIccProfile(block.data(), 40);
    md->SetExif(block.data(), 40);
    md->SetXmp(block.data(), 40);
    comrt::ComPtr<IZUZavezExportMetadataEx> ex;
    ASSERT_EQ(cleared.holder->QueryInterface(IID_IZUZavezExportMetadataEx, ex.PutVoid()), S_OK);
    const Bytes iptc = {0x1C, 2, 25, 0, 2, 'k', 'w'};
    ex->SetIptc(iptc.data(), static_cast<LONG>(iptc.size()));
    comrt::Bstr comment(u"Comment"), text(u"a comment");
    ex->AddText(comment.Get(), text.Get());
    ex->SetGamma(45455);
    ex->SetSrgbIntent(0);
    for (auto clear : {&IZUZavezExportMetadata::SetIccProfile, &IZUZavezExportMetadata::SetExif,
                       &IZUZavezExportMetadata::SetXmp}) {
      EXPECT_EQ((md.Get()->*clear)(nullptr, 0), S_OK);
    }
    EXPECT_EQ(ex->SetIptc(nullptr, 0), S_OK);
    EXPECT_EQ(ex->ClearText(), S_OK);
    EXPECT_EQ(ex->SetGamma(0), S_OK);
    EXPECT_EQ(ex->SetSrgbIntent(-1), S_OK);
    ASSERT_EQ(md->SetResolution(0, 0), S_OK);
    ASSERT_EQ(this->ExportTo(cleared.object, this->dir_ / "cleared", 6, 5, picture), S_OK);
    const Bytes expected = vxtest::ReadFileBytes(this->dir_ / "plain");
    EXPECT_TRUE(vxtest::SameBytes(vxtest::ReadFileBytes(this->dir_ / "cleared"), expected));
    EXPECT_NE(vxtest::ReadFileBytes(this->dir_ / "dense"), expected);
  }
}

TYPED_TEST(ExporterContract, NamesItsClassItsPageAndItsRecordSize) {
  auto m = this->Make();
  CLSID id{};
  EXPECT_EQ(m->GetClassID(&id), S_OK);
  // The exporter's own class, also for BMP and PNG, whose records begin with a different
  // identifier.
  EXPECT_EQ(id, TestFixture::Case::kClassId);
  EXPECT_EQ(m->GetClassID(nullptr), E_POINTER);
  ULARGE_INTEGER size{};
  EXPECT_EQ(m->GetSizeMax(&size), S_OK);
  EXPECT_EQ(size.QuadPart, TestFixture::Case::kRecordSize);
  EXPECT_EQ(m->GetSizeMax(nullptr), E_POINTER);
  // Filled with a wrong count and a wrong pointer, so the checks pass only if GetPages writes
  // both.
  CAUUID pages{7, reinterpret_cast<GUID*>(0xdeadbeef)};
  ASSERT_EQ(m->GetPages(&pages), S_OK);
  ASSERT_EQ(pages.cElems, 1u);
  EXPECT_EQ(pages.pElems[0], TestFixture::Case::kPage);
  // The array is allocated for the caller, who frees it with the COM task allocator, as
  // ISpecifyPropertyPages requires.
  CoTaskMemFree(pages.pElems);
  EXPECT_EQ(m->GetPages(nullptr), E_POINTER);
}

TYPED_TEST(ExporterContract, SavesARecordOfItsSizeLedByItsMarker) {
  auto m = this->Make();
  const Bytes record = this->Saved(m.object);
  // ASSERT, because the comparison below reads 16 bytes and a shorter record would be overrun.
  ASSERT_EQ(record.size(), TestFixture::Case::kRecordSize);
  EXPECT_EQ(std::memcmp(record.data(), &TestFixture::Case::kMarker, 16), 0);
  EXPECT_EQ(m->Save(nullptr, TRUE), E_POINTER);
  EXPECT_EQ(m->Load(nullptr), E_POINTER);
}

TYPED_TEST(ExporterContract, DirtyFollowsPutsSavesAndLoads) {
  auto m = this->Make();
  EXPECT_EQ(m->IsDirty(), S_FALSE);
  TestFixture::Case::Change(m.object);
  EXPECT_EQ(m->IsDirty(), S_OK);
  ScriptedStream kept;
  // Saving with FALSE writes the record but keeps the flag; only the later Save with TRUE clears
  // it. Both must write the same bytes, as the argument concerns the flag alone.
  EXPECT_EQ(m->Save(&kept, FALSE), S_OK);
  EXPECT_EQ(m->IsDirty(), S_OK);
  ScriptedStream cleared;
  EXPECT_EQ(m->Save(&cleared, TRUE), S_OK);
  EXPECT_EQ(m->IsDirty(), S_FALSE);
  EXPECT_TRUE(vxtest::SameBytes(cleared.bytes, kept.bytes));
  TestFixture::Case::Change(m.object);  // the same value again still marks
  EXPECT_EQ(m->IsDirty(), S_OK);
  // A successful Load clears the flag as well, since the settings now equal a stored record.
  EXPECT_EQ(m->Load(&kept), S_OK);
  EXPECT_EQ(m->IsDirty(), S_FALSE);
}

TYPED_TEST(ExporterContract, ARecordRoundTripsThroughTheRuntimesMemoryStream) {
  auto a = this->Make();
  TestFixture::Case::Change(a.object);
  comrt::ComPtr<IStream> stream;
  // With a null handle the stream allocates its own memory, and TRUE makes it free that memory on
  // the last release.
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.Put()), S_OK);
  ASSERT_EQ(a->Save(stream.Get(), TRUE), S_OK);
  LARGE_INTEGER start{};
  // Save leaves the position behind the record, so without going back to the start Load would find
  // nothing to read.
  ASSERT_EQ(stream->Seek(start, STREAM_SEEK_SET, nullptr), S_OK);
  auto b = this->Make();
  EXPECT_EQ(b->Load(stream.Get()), S_OK);
  EXPECT_EQ(b->IsDirty(), S_FALSE);
  EXPECT_TRUE(vxtest::SameBytes(this->Saved(b.object), this->Saved(a.object)));
  EXPECT_EQ(b->Load(stream.Get()), E_FAIL);  // at the end: a short read
}

TYPED_TEST(ExporterContract, LoadRefusesAForeignMarkerAndKeepsItsSettings) {
  auto m = this->Make();
  // Makes the exporter dirty first, so the loop can see that a refused Load leaves the flag set as
  // well as the settings unchanged.
  TestFixture::Case::Change(m.object);
  const Bytes before = this->Saved(m.object);
  struct Row {
    const char* name;
    Bytes record;
  };
  Bytes foreign = before;
  // A single changed bit in the first byte is enough to make the marker foreign; the rest of the
  // record stays valid, so the refusal can only come from the marker.
  foreign[0] ^= 1;
  Bytes ownClass = before;
  std::memcpy(ownClass.data(), &TestFixture::Case::kClassId, 16);
  std::vector<Row> rows = {{"another identifier", foreign},
                           {"cut inside the marker", Bytes(before.begin(), before.begin() + 9)},
                           {"empty", Bytes()}};
  // Holds for BMP and PNG. For the others this record would equal the valid one, and Load would
  // rightly accept it.
  if (TestFixture::Case::kClassId != TestFixture::Case::kMarker) {
    rows.push_back({"its own class identifier", ownClass});
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScriptedStream s;
    s.bytes = row.record;
    EXPECT_EQ(m->Load(&s), E_FAIL);
    EXPECT_EQ(m->IsDirty(), S_OK);
    EXPECT_TRUE(vxtest::SameBytes(this->Saved(m.object), before));
  }
}

// A record cut anywhere after its marker: Load takes it whole or not at all. Below the least
// record it fails and the settings and the clean flag stay as they were; from there on (JPEG's
// optional fields) each whole field present is taken and the others keep their values.
TYPED_TEST(ExporterContract, ACutRecordChangesNothingUnlessLoadTakesIt) {
  using Case = typename TestFixture::Case;
  auto source = this->Make();
  Case::ChangeEvery(source.object);
  const Bytes record = this->Saved(source.object);
  auto defaults = this->Make();
  const Bytes before = this->Saved(defaults.object);
  ASSERT_EQ(record.size(), Case::kRecordSize);
  size_t start = 16;
  for (size_t end : Case::kFieldEnds) {  // every field differs from the default
    ASSERT_FALSE(std::equal(record.begin() + start, record.begin() + end, before.begin() + start))
        << "the field at " << start;
    start = end;
  }
  for (size_t cut = 16; cut <= record.size(); ++cut) {
    SCOPED_TRACE(testing::Message() << "cut to " << cut << " bytes");
    auto m = this->Make();
    ScriptedStream clearing;
    ASSERT_EQ(m->Save(&clearing, TRUE), S_OK);
    ScriptedStream s;
    s.bytes.assign(record.begin(), record.begin() + static_cast<ptrdiff_t>(cut));
    const bool taken = cut >= Case::kLeastRecord;
    EXPECT_EQ(m->Load(&s), taken ? S_OK : E_FAIL);
    EXPECT_EQ(m->IsDirty(), S_FALSE);
    // What the whole fields present give, over what was there.
    size_t whole = 16;
    for (size_t end : Case::kFieldEnds) {
      if (end <= cut) whole = end;
    }
    Bytes expected = before;
    if (taken) {
      std::copy(record.begin() + 16, record.begin() + static_cast<ptrdiff_t>(whole),
                expected.begin() + 16);
    }
    EXPECT_TRUE(vxtest::SameBytes(this->Saved(m.object), expected));
  }
}

TYPED_TEST(ExporterContract, HostStreamFailuresGiveTheFormatsCode) {
  struct Row {
    const char* name;
    // Code the scripted stream fails with; S_OK means it reports no error and the fault lies in
    // shortBy or limit.
    HRESULT failWith;
    ULONG shortBy;
    // Bytes the stream can hold, with SIZE_MAX for no limit. The last row allows one byte less
    // than the record, such as 16 of BMP's 17.
    size_t limit;
    HRESULT expected;
  };
  // Only the first two rows depend on the format: BMP hands back the stream's code, the rest give
  // E_FAIL. Where the stream itself reports success but moves too few bytes, there is no code to
  // pass on and each format gives E_FAIL.
  const Row rows[] = {
      {"write fault", STG_E_WRITEFAULT, 0, SIZE_MAX, this->StreamFailure(STG_E_WRITEFAULT)},
      {"access denied", STG_E_ACCESSDENIED, 0, SIZE_MAX, this->StreamFailure(STG_E_ACCESSDENIED)},
      {"every transfer short", S_OK, 1, SIZE_MAX, E_FAIL},
      {"full one byte before the end", S_OK, 0, TestFixture::Case::kRecordSize - 1, E_FAIL},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto m = this->Make();
    TestFixture::Case::Change(m.object);
    ScriptedStream s;
    s.failWith = row.failWith;
    s.shortBy = row.shortBy;
    s.limit = row.limit;
    EXPECT_EQ(m->Save(&s, TRUE), row.expected);
    EXPECT_EQ(m->IsDirty(), S_OK);  // a failed Save does not clear dirty
    ScriptedStream source;
    // Taken through a stream without faults, so the record is whole and only the scripted fault
    // can make Load fail.
    source.bytes = this->Saved(m.object);
    source.failWith = row.failWith;
    source.shortBy = row.shortBy;
    if (row.limit != SIZE_MAX) continue;  // a full stream still reads what it holds
    EXPECT_EQ(m->Load(&source), row.expected);
    EXPECT_EQ(m->IsDirty(), S_OK);  // nor does a failed Load
  }
}

TYPED_TEST(ExporterContract, ExportRefusesBadArgumentsBeforeMakingAFile) {
  auto m = this->Make();
  const Bytes picture = Picture(4, 4);
  const fs::path never = this->dir_ / "never";
  comrt::Bstr name(vxtest::Wide(never));
  BYTE* data = const_cast<BYTE*>(picture.data());
  struct Row {
    const char* name;
    BSTR fileName;
    LONG width, height;
    BYTE* data;
    HRESULT expected;
  };
  const Row rows[] = {
      {"null name", nullptr, 4, 4, data, E_FAIL},
      {"null data", name.Get(), 4, 4, nullptr, E_FAIL},
      {"negative width", name.Get(), -1, 4, data, E_INVALIDARG},
      {"negative height", name.Get(), 4, -1, data, E_INVALIDARG},
      {"no columns", name.Get(), 0, 4, data, E_INVALIDARG},
      {"no rows", name.Get(), 4, 0, data, E_INVALIDARG},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(m->Export(row.fileName, row.width, row.height, row.data), row.expected);
    EXPECT_FALSE(fs::exists(never));
  }
}

// A refused size leaves a file already there as it was, its time included.
TYPED_TEST(ExporterContract, ExportOfAZeroSideLeavesAnExistingFileAlone) {
  const Bytes picture = Picture(4, 4);
  const fs::path existing = this->dir_ / "existing";
  const Bytes old(3000, 0x5A);
  const auto longAgo = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  const struct {
    const char* name;
    LONG width, height;
  } rows[] = {{"no columns", 0, 3}, {"no rows", 3, 0}, {"neither", 0, 0}, {"negative", -2, 3}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    vxtest::WriteFileBytes(existing, old);
    fs::last_write_time(existing, longAgo);
    auto m = this->Make();
    EXPECT_EQ(this->ExportTo(m.object, existing, row.width, row.height, picture), E_INVALIDARG);
    EXPECT_TRUE(vxtest::SameBytes(vxtest::ReadFileBytes(existing), old));
    EXPECT_EQ(fs::last_write_time(existing), longAgo);
  }
}

TYPED_TEST(ExporterContract, ExportFailsWhereTheFileCannotBeMadeOrFilled) {
  const Bytes small = Picture(4, 4);
  const Bytes large = Picture(300, 200);
  // The temporary exporter lives until the end of the full expression, so its raw pointer stays
  // valid during the call. Export must fail here and not create the missing directories.
  EXPECT_EQ(this->ExportTo(this->Make().object, this->dir_ / "no" / "such" / "x", 4, 4, small),
            E_FAIL);
  // The Linux device /dev/full can be opened, but each write to it fails for lack of space. The
  // missing-directory check comes first so that it runs on systems without the device too.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // Compared again after the loop: an export that fails must still close the file it opened.
  const size_t before = vxtest::OpenFileCount();
  for (const auto& setting : TestFixture::Case::Settings()) {
    SCOPED_TRACE(setting.name);
    auto m = this->Make();
    setting.apply(m.object);
    // The three sizes move the point of failure. A small file can sit in a buffer until it is
    // flushed at the end, while the 240,000 bytes of the large picture reach the device during the
    // rows.
    EXPECT_EQ(this->ExportTo(m.object, "/dev/full", 1, 1, small), E_FAIL);  // fails at the end
    EXPECT_EQ(this->ExportTo(m.object, "/dev/full", 4, 4, small), E_FAIL);
    EXPECT_EQ(this->ExportTo(m.object, "/dev/full", 300, 200, large), E_FAIL);  // in the rows
  }
  EXPECT_EQ(vxtest::OpenFileCount(), before);
}

// What the exporter says it keeps, for each of its settings, and the largest sides it writes:
// a picture one pixel beyond either is refused before the file is touched, one at the limit
// is written.
TYPED_TEST(ExporterContract, StatesWhatItKeepsAndTheLargestPictureItWrites) {
  using Case = typename TestFixture::Case;
  const auto settings = Case::Settings();
  ASSERT_EQ(settings.size(), std::size(Case::kAlphaKept));
  for (size_t i = 0; i < settings.size(); ++i) {
    SCOPED_TRACE(testing::Message() << i << ": " << settings[i].name);
    auto m = this->Make();
    settings[i].apply(m.object);
    comrt::ComPtr<IZUZavezExportLimits> limits;
    ASSERT_EQ(m.holder->QueryInterface(IID_IZUZavezExportLimits, limits.PutVoid()), S_OK);
    LONG kept = -1, width = -1, height = -1;
    ASSERT_EQ(limits->GetAlphaKept(&kept), S_OK);
    EXPECT_EQ(kept, Case::kAlphaKept[i] ? 1 : 0);
    ASSERT_EQ(limits->GetMaxSize(&width, &height), S_OK);
    EXPECT_EQ(width, Case::kMaxSide[0]);
    EXPECT_EQ(height, Case::kMaxSide[1]);
    EXPECT_EQ(limits->GetAlphaKept(nullptr), E_POINTER);
    EXPECT_EQ(limits->GetMaxSize(&width, nullptr), E_POINTER);
  }
  auto m = this->Make();
  const fs::path existing = this->dir_ / "existing";
  const Bytes old(64, 0x5A);
  vxtest::WriteFileBytes(existing, old);
  const LONG maxWidth = Case::kMaxSide[0], maxHeight = Case::kMaxSide[1];
  // Beyond a limit the buffer is never read, so one pixel of it serves.
  const Bytes pixel = Picture(1, 1);
  const int64_t wider = int64_t{maxWidth} + 1, taller = int64_t{maxHeight} + 1;
  for (const auto& [w, h] : {std::pair{wider, int64_t{1}}, std::pair{int64_t{1}, taller}}) {
    if (w > 0x7FFFFFFF || h > 0x7FFFFFFF) continue;  // at the top of the range: none larger
    SCOPED_TRACE(testing::Message() << w << " x " << h);
    EXPECT_EQ(this->ExportTo(m.object, existing, static_cast<LONG>(w), static_cast<LONG>(h), pixel),
              E_INVALIDARG);
    EXPECT_TRUE(vxtest::SameBytes(vxtest::ReadFileBytes(existing), old));
  }
  if (!Case::kWritesItsLimits) return;
  for (const auto& [w, h] : {std::pair{maxWidth, LONG{1}}, std::pair{LONG{1}, maxHeight}}) {
    SCOPED_TRACE(testing::Message() << w << " x " << h);
    const Bytes line = Picture(w, h);
    EXPECT_EQ(this->ExportTo(m.object, existing, w, h, line), S_OK);
  }
}

TYPED_TEST(ExporterContract, ExportReplacesALongerFileWhole) {
  const Bytes picture = Picture(5, 4);
  for (const auto& setting : TestFixture::Case::Settings()) {
    SCOPED_TRACE(setting.name);
    auto m = this->Make();
    setting.apply(m.object);
    ASSERT_EQ(this->ExportTo(m.object, this->dir_ / "fresh", 5, 4, picture), S_OK);
    // Far longer than any file for a picture of 80 bytes, so an export that wrote over the start
    // without truncating would leave a tail of 0x55.
    vxtest::WriteFileBytes(this->dir_ / "old", Bytes(100000, 0x55));
    // The same exporter and picture as for "fresh", with the clock held still, so the earlier
    // content of "old" is the only difference left between the two exports.
    ASSERT_EQ(this->ExportTo(m.object, this->dir_ / "old", 5, 4, picture), S_OK);
    EXPECT_TRUE(vxtest::SameBytes(vxtest::ReadFileBytes(this->dir_ / "old"),
                                  vxtest::ReadFileBytes(this->dir_ / "fresh")));
  }
}

}  // namespace

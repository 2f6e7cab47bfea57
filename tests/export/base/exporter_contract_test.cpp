// The exporter contract, once for the five exporters (the four of libvximgio and WebP): the
// interfaces each answers, its class, page and record size, the dirty flag through puts, saves and
// loads, the record's marker and the failure codes of host streams, and Export's refusals and
// failures. A small traits type says what differs between the formats.
#include <gtest/gtest.h>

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
#include "tests/support/same_bytes.h"
#include "tests/support/scripted_stream.h"
#include "tests/support/test_support.h"
#include "webgif/export/webp_export.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using vxtest::ScriptedStream;

// One setting of a format, applied through its settings interface.
template <class Export>
struct Setting {
  const char* name;
  std::function<void(Export*)> apply;
};

// What the suite needs of one format. passesStreamFailures: a failing host stream's own code
// comes back from Save and Load (BMP) rather than E_FAIL.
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
  static void Change(vx::BitmapExport* e) { e->put_BitDepth(16); }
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
  static void Change(vx::TargaExport* e) { e->put_RLE(1); }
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
  static void Change(vx::PngExport* e) { e->put_Interlaced(1); }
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
  static void Change(vx::JpegExport* e) { e->put_Quality(40); }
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
  static void Change(vx::WebpExport* e) { e->put_Method(1); }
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

// A buffer whose channels vary by position.
Bytes Picture(LONG width, LONG height) {
  Bytes p(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 37 + (i >> 5));
  return p;
}

uint32_t FiveMilliseconds() { return 5; }

template <class Export>
class ExporterContract : public ::testing::Test {
 protected:
  using Case = ExporterCase<Export>;

  // The dither phase of 16-bit files follows the clock; two exports must be able to agree.
  void SetUp() override { vx::SetMillisecondsSourceForTesting(&FiveMilliseconds); }
  void TearDown() override { vx::SetMillisecondsSourceForTesting(nullptr); }

  // An exporter made as its class factory makes it.
  struct Made {
    comrt::ComPtr<IUnknown> holder;
    Export* object = nullptr;
    Export* operator->() const { return object; }
  };
  static Made Make() {
    Made m;
    EXPECT_EQ((vx::CreateComObject<Export, Export::kCountModel>(m.holder, &m.object)), S_OK);
    return m;
  }
  static Bytes Saved(Export* e) {
    ScriptedStream s;
    EXPECT_EQ(e->Save(&s, FALSE), S_OK);
    return s.bytes;
  }
  static HRESULT ExportTo(Export* e, const fs::path& path, LONG w, LONG h, const Bytes& data) {
    comrt::Bstr name(vxtest::Wide(path));
    return e->Export(name.Get(), w, h, const_cast<BYTE*>(data.data()));
  }
  // What a failing host stream's code becomes.
  static HRESULT StreamFailure(HRESULT code) { return Case::kPassesStreamFailures ? code : E_FAIL; }

  vxtest::TempDir dir_;
};

using Exporters = ::testing::Types<vx::BitmapExport, vx::TargaExport, vx::PngExport, vx::JpegExport,
                                   vx::WebpExport>;
TYPED_TEST_SUITE(ExporterContract, Exporters);

TYPED_TEST(ExporterContract, AnswersItsFourInterfacesButNotIPersistAlone) {
  auto m = this->Make();
  for (const IID* iid : {&IID_IZUZavezExport, &TestFixture::Case::kSettings,
                         &IID_ISpecifyPropertyPages, &IID_IPersistStream, &IID_IUnknown}) {
    void* p = reinterpret_cast<void*>(0xdeadbeef);
    EXPECT_EQ(m.holder->QueryInterface(*iid, &p), S_OK);
    if (p != nullptr) static_cast<IUnknown*>(p)->Release();
  }
  // Another format's settings interface: the BMP one, or the JPEG one for the BMP exporter.
  const IID& foreign = TestFixture::Case::kSettings == IID_IBitmapExportCtrl
                           ? IID_IJpegExportCtrl
                           : IID_IBitmapExportCtrl;
  for (const IID* iid : {&IID_IPersist, &IID_IMarshal, &foreign}) {
    void* p = reinterpret_cast<void*>(0xdeadbeef);
    EXPECT_EQ(m.holder->QueryInterface(*iid, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
  }
}

TYPED_TEST(ExporterContract, NamesItsClassItsPageAndItsRecordSize) {
  auto m = this->Make();
  CLSID id{};
  EXPECT_EQ(m->GetClassID(&id), S_OK);
  EXPECT_EQ(id, TestFixture::Case::kClassId);
  EXPECT_EQ(m->GetClassID(nullptr), E_POINTER);
  ULARGE_INTEGER size{};
  EXPECT_EQ(m->GetSizeMax(&size), S_OK);
  EXPECT_EQ(size.QuadPart, TestFixture::Case::kRecordSize);
  EXPECT_EQ(m->GetSizeMax(nullptr), E_POINTER);
  CAUUID pages{7, reinterpret_cast<GUID*>(0xdeadbeef)};
  ASSERT_EQ(m->GetPages(&pages), S_OK);
  ASSERT_EQ(pages.cElems, 1u);
  EXPECT_EQ(pages.pElems[0], TestFixture::Case::kPage);
  CoTaskMemFree(pages.pElems);
  EXPECT_EQ(m->GetPages(nullptr), E_POINTER);
}

TYPED_TEST(ExporterContract, SavesARecordOfItsSizeLedByItsMarker) {
  auto m = this->Make();
  const Bytes record = this->Saved(m.object);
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
  EXPECT_EQ(m->Save(&kept, FALSE), S_OK);
  EXPECT_EQ(m->IsDirty(), S_OK);
  ScriptedStream cleared;
  EXPECT_EQ(m->Save(&cleared, TRUE), S_OK);
  EXPECT_EQ(m->IsDirty(), S_FALSE);
  EXPECT_TRUE(vxtest::SameBytes(cleared.bytes, kept.bytes));
  TestFixture::Case::Change(m.object);  // the same value again still marks
  EXPECT_EQ(m->IsDirty(), S_OK);
  EXPECT_EQ(m->Load(&kept), S_OK);
  EXPECT_EQ(m->IsDirty(), S_FALSE);
}

TYPED_TEST(ExporterContract, ARecordRoundTripsThroughTheRuntimesMemoryStream) {
  auto a = this->Make();
  TestFixture::Case::Change(a.object);
  comrt::ComPtr<IStream> stream;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.Put()), S_OK);
  ASSERT_EQ(a->Save(stream.Get(), TRUE), S_OK);
  LARGE_INTEGER start{};
  ASSERT_EQ(stream->Seek(start, STREAM_SEEK_SET, nullptr), S_OK);
  auto b = this->Make();
  EXPECT_EQ(b->Load(stream.Get()), S_OK);
  EXPECT_EQ(b->IsDirty(), S_FALSE);
  EXPECT_TRUE(vxtest::SameBytes(this->Saved(b.object), this->Saved(a.object)));
  EXPECT_EQ(b->Load(stream.Get()), E_FAIL);  // at the end: a short read
}

TYPED_TEST(ExporterContract, LoadRefusesAForeignMarkerAndKeepsItsSettings) {
  auto m = this->Make();
  TestFixture::Case::Change(m.object);
  const Bytes before = this->Saved(m.object);
  struct Row {
    const char* name;
    Bytes record;
  };
  Bytes foreign = before;
  foreign[0] ^= 1;
  Bytes ownClass = before;
  std::memcpy(ownClass.data(), &TestFixture::Case::kClassId, 16);
  std::vector<Row> rows = {{"another identifier", foreign},
                           {"cut inside the marker", Bytes(before.begin(), before.begin() + 9)},
                           {"empty", Bytes()}};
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

TYPED_TEST(ExporterContract, HostStreamFailuresGiveTheFormatsCode) {
  struct Row {
    const char* name;
    HRESULT failWith;
    ULONG shortBy;
    size_t limit;
    HRESULT expected;
  };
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
  };
  const Row rows[] = {
      {"null name", nullptr, 4, 4, data},
      {"null data", name.Get(), 4, 4, nullptr},
      {"negative width", name.Get(), -1, 4, data},
      {"negative height", name.Get(), 4, -1, data},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(m->Export(row.fileName, row.width, row.height, row.data), E_FAIL);
    EXPECT_FALSE(fs::exists(never));
  }
}

TYPED_TEST(ExporterContract, ExportFailsWhereTheFileCannotBeMadeOrFilled) {
  const Bytes small = Picture(4, 4);
  const Bytes large = Picture(300, 200);
  EXPECT_EQ(this->ExportTo(this->Make().object, this->dir_ / "no" / "such" / "x", 4, 4, small),
            E_FAIL);
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const size_t before = vxtest::OpenFileCount();
  for (const auto& setting : TestFixture::Case::Settings()) {
    SCOPED_TRACE(setting.name);
    auto m = this->Make();
    setting.apply(m.object);
    EXPECT_EQ(this->ExportTo(m.object, "/dev/full", 1, 1, small), E_FAIL);  // fails at the end
    EXPECT_EQ(this->ExportTo(m.object, "/dev/full", 4, 4, small), E_FAIL);
    EXPECT_EQ(this->ExportTo(m.object, "/dev/full", 300, 200, large), E_FAIL);  // in the rows
  }
  EXPECT_EQ(vxtest::OpenFileCount(), before);
}

TYPED_TEST(ExporterContract, ExportReplacesALongerFileWhole) {
  const Bytes picture = Picture(5, 4);
  for (const auto& setting : TestFixture::Case::Settings()) {
    SCOPED_TRACE(setting.name);
    auto m = this->Make();
    setting.apply(m.object);
    ASSERT_EQ(this->ExportTo(m.object, this->dir_ / "fresh", 5, 4, picture), S_OK);
    vxtest::WriteFileBytes(this->dir_ / "old", Bytes(100000, 0x55));
    ASSERT_EQ(this->ExportTo(m.object, this->dir_ / "old", 5, 4, picture), S_OK);
    EXPECT_TRUE(vxtest::SameBytes(vxtest::ReadFileBytes(this->dir_ / "old"),
                                  vxtest::ReadFileBytes(this->dir_ / "fresh")));
  }
}

}  // namespace

// The exporter contract shared by the four formats, through a minimal format of the test's own.
#include "export/image_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "comrt/bstr.h"
#include "core/errors.h"
#include "tests/support/scripted_stream.h"

namespace {

using vxtest::ScriptedStream;

// Drives the shared exporter base with a one-setting format, so the COM plumbing is tested apart
// from real image encoding. Make creates an object, the tests call its interface methods, and the
// base calls back into TestExport for defaults, record fields, error mapping and file writing.
// Saved records pass through a ScriptedStream, which can fail or cut transfers short. The class
// identifier differs from the marker that leads a record, so mixing the two up makes a test fail.
constexpr CLSID kTestClass = comrt::MakeGuid("11111111-2222-3333-4444-555555555555");

class TestExport : public vx::ImageExport<TestExport, IBitmapExportCtrl> {
 public:
  static constexpr const CLSID* kClassId = &kTestClass;
  static constexpr const CLSID* kMarker = &CLSID_TargaExport;
  static constexpr const CLSID* kPageId = &CLSID_BitmapProp;
  static constexpr const IID& kSettingsIid = IID_IBitmapExportCtrl;
  // Sixteen marker bytes plus one byte of bit depth; GetSizeMax has to report the same 17.
  static constexpr ULONG kRecordSize = 17;

  void SetDefaults() { depth_ = 32; }
  // Loading goes through the setter, which drops unknown depths but also marks the object dirty. A
  // successful Load must therefore clear the dirty flag after this call, not before it.
  void LoadFields(vx::RecordReader& r) { put_BitDepth(r.ReadU8()); }
  void SaveFields(vx::RecordWriter& w) { w.WriteU8(depth_); }
  // S_FALSE counts as success in COM, so a short transfer reported that way has to become E_FAIL.
  // Other codes reach the caller unchanged.
  static HRESULT PersistFailure(HRESULT hr) { return hr == S_FALSE ? E_FAIL : hr; }
  void WriteFile(const OLECHAR*, LONG, LONG, const BYTE*) {
    // Counted before the throw, so a failed write still shows that Export got this far.
    ++writes;
    if (failWrite) throw ERR_WRITE;
  }

  HRESULT get_BitDepth(BYTE* v) override {
    *v = depth_;
    return S_OK;
  }
  HRESULT put_BitDepth(BYTE v) override {
    if (v == 16 || v == 24 || v == 32) depth_ = v;
    MarkDirty();
    return S_OK;
  }

  int writes = 0;
  bool failWrite = false;

 private:
  // Zero is not a depth the setter accepts, so a missed SetDefaults call would show up in a saved
  // record.
  BYTE depth_ = 0;
};

struct Made {
  // The holder keeps the object alive; the raw pointer beside it is borrowed and must not outlive
  // it.
  comrt::ComPtr<IUnknown> holder;
  TestExport* object = nullptr;
};

Made Make() {
  Made m;
  const HRESULT hr = vx::CreateComObject<TestExport, TestExport::kCountModel>(m.holder, &m.object);
  EXPECT_EQ(hr, S_OK);
  return m;
}

TEST(ImageExport, AnswersItsFourInterfacesButNotIPersistAlone) {
  Made m = Make();
  for (const IID* iid : {&IID_IZUZavezExport, &IID_IBitmapExportCtrl, &IID_ISpecifyPropertyPages,
                         &IID_IPersistStream, &IID_IUnknown}) {
    // A junk start value shows that a refused query really sets the pointer to null.
    void* p = reinterpret_cast<void*>(0xdeadbeef);
    EXPECT_EQ(m.holder->QueryInterface(*iid, &p), S_OK);
    static_cast<IUnknown*>(p)->Release();
  }
  for (const IID* iid : {&IID_IPersist, &IID_IMarshal, &IID_IJpegExportCtrl}) {
    void* p = reinterpret_cast<void*>(0xdeadbeef);
    EXPECT_EQ(m.holder->QueryInterface(*iid, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
  }
}

TEST(ImageExport, DirtyFollowsPutsAndSaves) {
  Made m = Make();
  EXPECT_EQ(m.object->IsDirty(), S_FALSE);
  m.object->put_BitDepth(8);  // ignored value, still dirty
  EXPECT_EQ(m.object->IsDirty(), S_OK);
  ScriptedStream s;
  EXPECT_EQ(m.object->Save(&s, FALSE), S_OK);
  EXPECT_EQ(m.object->IsDirty(), S_OK);
  EXPECT_EQ(m.object->Save(&s, TRUE), S_OK);
  EXPECT_EQ(m.object->IsDirty(), S_FALSE);
  // Both saves went to the same stream, giving 2 x 17 bytes. The depth is at offset 16 and is
  // still 32, because the put of 8 was ignored.
  ASSERT_EQ(s.bytes.size(), 34u);
  EXPECT_EQ(s.bytes[0], 0x30);  // TargaExport's identifier leads the record
  EXPECT_EQ(s.bytes[16], 32);
}

TEST(ImageExport, LoadAndSaveFailures) {
  struct Row {
    const char* name;
    HRESULT failWith;
    ULONG shortBy;
    HRESULT expected;
  };
  const Row rows[] = {
      {"stream failure passes through", STG_E_READFAULT, 0, STG_E_READFAULT},
      {"short transfer becomes E_FAIL", S_OK, 1, E_FAIL},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Made m = Make();
    // Makes the object dirty first, so the last check also proves that a failed Save with TRUE
    // leaves the flag set.
    m.object->put_BitDepth(16);
    ScriptedStream s;
    s.failWith = row.failWith;
    s.shortBy = row.shortBy;
    EXPECT_EQ(m.object->Save(&s, TRUE), row.expected);
    EXPECT_EQ(m.object->Load(&s), row.expected);
    EXPECT_EQ(m.object->IsDirty(), S_OK);  // a failed Load does not clear dirty
  }
}

TEST(ImageExport, LoadChecksTheMarkerAndClearsDirty) {
  Made m = Make();
  ScriptedStream good;
  m.object->put_BitDepth(24);
  ASSERT_EQ(m.object->Save(&good, FALSE), S_OK);
  Made other = Make();
  other.object->put_BitDepth(16);
  EXPECT_EQ(other.object->Load(&good), S_OK);
  BYTE depth = 0;
  other.object->get_BitDepth(&depth);
  EXPECT_EQ(depth, 24);
  EXPECT_EQ(other.object->IsDirty(), S_FALSE);

  ScriptedStream foreign;
  // The record has the full 17 bytes, so only its marker, here the class's own identifier, can be
  // the cause of the refusal.
  foreign.bytes.assign(17, 0);
  std::memcpy(foreign.bytes.data(), &kTestClass, 16);
  EXPECT_EQ(other.object->Load(&foreign), E_FAIL);
  EXPECT_EQ(other.object->Load(nullptr), E_POINTER);
  EXPECT_EQ(other.object->Save(nullptr, TRUE), E_POINTER);
}

TEST(ImageExport, PagesClassIdAndSize) {
  Made m = Make();
  // Junk in both fields shows that GetPages overwrites them. The array it returns belongs to the
  // caller, who frees it with CoTaskMemFree.
  CAUUID pages{7, reinterpret_cast<GUID*>(0xdeadbeef)};
  ASSERT_EQ(m.object->GetPages(&pages), S_OK);
  ASSERT_EQ(pages.cElems, 1u);
  EXPECT_EQ(pages.pElems[0], CLSID_BitmapProp);
  CoTaskMemFree(pages.pElems);
  EXPECT_EQ(m.object->GetPages(nullptr), E_POINTER);
  CLSID id{};
  EXPECT_EQ(m.object->GetClassID(&id), S_OK);
  EXPECT_EQ(id, kTestClass);
  ULARGE_INTEGER size{};
  EXPECT_EQ(m.object->GetSizeMax(&size), S_OK);
  EXPECT_EQ(size.QuadPart, 17u);
}

TEST(ImageExport, ExportRefusesBadArgumentsBeforeWriting) {
  Made m = Make();
  comrt::Bstr name(u"out.bmp");
  BYTE pixel[4] = {};
  EXPECT_EQ(m.object->Export(nullptr, 1, 1, pixel), E_FAIL);
  EXPECT_EQ(m.object->Export(name.Get(), 1, 1, nullptr), E_FAIL);
  EXPECT_EQ(m.object->Export(name.Get(), -1, 1, pixel), E_FAIL);
  EXPECT_EQ(m.object->Export(name.Get(), 1, -1, pixel), E_FAIL);
  EXPECT_EQ(m.object->writes, 0);
  EXPECT_EQ(m.object->Export(name.Get(), 1, 1, pixel), S_OK);
  // WriteFile now throws, and Export has to turn that into E_FAIL instead of letting a C++
  // exception cross the COM call.
  m.object->failWrite = true;
  EXPECT_EQ(m.object->Export(name.Get(), 1, 1, pixel), E_FAIL);
  EXPECT_EQ(m.object->writes, 2);
}

}  // namespace

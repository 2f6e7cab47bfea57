// The list, filter-string and selection rules of the two query objects, and the settings
// storage of the export query, over the fakes of fakes.h.
#include <gtest/gtest.h>

#include "comrt/alloc.h"
#include "comrt/bstr.h"
#include "export/image_export.h"
#include "query/format_list.h"
#include "query/image_export_query.h"
#include "query/image_import_query.h"
#include "tests/query/fakes.h"

namespace {

using comrt::Bstr;
using comrt::ComPtr;

// Records which creator class was asked to Create.
CLSID g_lastCreator = GUID_NULL;

// The identifier is a template argument, so each format gets a creator class of its own. Create
// builds no image; it only leaves its identifier in g_lastCreator.
template <const CLSID* Id>
class FakeCreator : public vx::ObjectRoot, public IZUZavezImportCreator {
 public:
  static constexpr vx::CountModel kCountModel = vx::CountModel::Atomic;
  void* FindInterface(REFIID riid) {
    // The cast matters because the result travels as void*: the caller needs the address of the
    // interface part, which may differ from the start of the object. Other identifiers get null.
    return riid == IID_IZUZavezImportCreator ? static_cast<IZUZavezImportCreator*>(this) : nullptr;
  }
  HRESULT Create(BSTR, IZUZavezImport** out) override {
    g_lastCreator = *Id;
    *out = nullptr;
    // This failure tells the tests that a creator was reached, as opposed to the E_NOTIMPL or
    // E_INVALIDARG of a query that found none.
    return E_FAIL;
  }
};

// An exporter with one setting whose record leads with its own identifier.
template <const CLSID* Id>
class FakeExport : public vx::ImageExport<FakeExport<Id>, IBitmapExportCtrl> {
 public:
  // Class identifier and record marker are the same value here, so a record written for one fake
  // is foreign to the other three.
  static constexpr const CLSID* kClassId = Id;
  static constexpr const CLSID* kMarker = Id;
  // All the fakes name the same property page. Configuring every format still counts four pages,
  // so equal page identifiers are not merged.
  static constexpr const CLSID* kPageId = &CLSID_BitmapProp;
  static constexpr const IID& kSettingsIid = IID_IBitmapExportCtrl;
  // 16 bytes of identifier followed by 1 byte of depth.
  static constexpr ULONG kRecordSize = 17;
  using Fields = BYTE;  // the depth
  Fields& LiveFields() { return depth_; }
  // Tests tell defaults from loaded settings by the depth: 32 comes from here, 16 from a record or
  // a put.
  void SetDefaults() { depth_ = 32; }
  // Being static, this can write only to the Fields it is given. The live depth changes only if
  // the caller passes in LiveFields().
  static void LoadFields(vx::RecordReader& r, Fields& depth) { depth = r.ReadU8(); }
  void SaveFields(vx::RecordWriter& w) { w.WriteU8(depth_); }
  void WriteFile(const OLECHAR*, LONG, LONG, const BYTE*) {}
  HRESULT get_BitDepth(BYTE* v) override {
    *v = depth_;
    return S_OK;
  }
  // Each put marks the exporter dirty, even one that repeats the old value. ConfigureExport for a
  // single format relies on that mark to decide whether to save.
  HRESULT put_BitDepth(BYTE v) override {
    depth_ = v;
    this->MarkDirty();
    return S_OK;
  }

 private:
  // Zero is a depth that no test expects, so an exporter on which SetDefaults never ran would be
  // noticed.
  BYTE depth_ = 0;
};

// Another module's exporter, whose Load keeps the depth it read and then fails for want of a
// second field.
class KeepsWhatItRead : public FakeExport<&CLSID_PngExport> {
 public:
  // On a 17-byte record the marker and the depth are read, then the second ReadU8 finds nothing
  // and throws an HRESULT. Load returns E_FAIL, but by then the object holds the record's depth
  // and is marked dirty.
  HRESULT Load(IStream* stream) override {
    try {
      vx::RecordReader r(stream);
      if (r.ReadGuid() != CLSID_PngExport) return E_FAIL;
      // Storing the depth before the last read is what leaves the object half loaded.
      put_BitDepth(r.ReadU8());
      r.ReadU8();
    } catch (HRESULT) {
      return E_FAIL;
    }
    return S_OK;
  }
};

template <class T>
fakes::Classes::Factory FactoryOf() {
  // The lambda captures nothing: the class is fixed by T, so factories for different classes share
  // one signature.
  return [](REFIID riid, void** ppv) { return vx::CreateInstanceOf<T>(nullptr, riid, ppv); };
}

// The library's own formats, registered in the order Targa, Bitmap, JPEG, PNG.
struct OwnFormats : fakes::Environment {
  // A format has to be entered in three places: the registry for its name and extensions, the
  // categories for the list of importers or exporters, and the class table for creating it. The
  // four arrays run in parallel, so one index means one format in all of them. The order also
  // decides the filter strings and the indexes that the tests pass.
  OwnFormats() {
    const CLSID* importers[] = {&CLSID_TargaImageImportCreator, &CLSID_BitmapImageImportCreator,
                                &CLSID_JpegImageImportCreator, &CLSID_PngImageImportCreator};
    const CLSID* exporters[] = {&CLSID_TargaExport, &CLSID_BitmapExport, &CLSID_JpegExport,
                                &CLSID_PngExport};
    const std::u16string names[] = {u"Targa Files", u"Windows Bitmap Files", u"JPEG Files",
                                    u"PNG Files"};
    const std::vector<std::u16string> extensions[] = {
        {u"tga"}, {u"bmp", u"dib"}, {u"jpg", u"jpeg"}, {u"png"}};
    for (int i = 0; i < 4; ++i) {
      registry.AddFormat(*importers[i], names[i], extensions[i]);
      categories.Add(CATID_ImageImport, *importers[i]);
      registry.AddFormat(*exporters[i], names[i], extensions[i]);
      categories.Add(CATID_ImageExport, *exporters[i]);
    }
    classes.Add(CLSID_TargaImageImportCreator,
                FactoryOf<FakeCreator<&CLSID_TargaImageImportCreator>>());
    classes.Add(CLSID_BitmapImageImportCreator,
                FactoryOf<FakeCreator<&CLSID_BitmapImageImportCreator>>());
    classes.Add(CLSID_JpegImageImportCreator,
                FactoryOf<FakeCreator<&CLSID_JpegImageImportCreator>>());
    classes.Add(CLSID_PngImageImportCreator,
                FactoryOf<FakeCreator<&CLSID_PngImageImportCreator>>());
    classes.Add(CLSID_TargaExport, FactoryOf<FakeExport<&CLSID_TargaExport>>());
    classes.Add(CLSID_BitmapExport, FactoryOf<FakeExport<&CLSID_BitmapExport>>());
    classes.Add(CLSID_JpegExport, FactoryOf<FakeExport<&CLSID_JpegExport>>());
    classes.Add(CLSID_PngExport, FactoryOf<FakeExport<&CLSID_PngExport>>());
  }
};

template <class Q, class I>
HRESULT MakeQuery(const IID& iid, ComPtr<I>& out) {
  return vx::CreateInstanceOf<Q>(nullptr, iid, out.PutVoid());
}

std::u16string FilterOf(IZUZavezImportQuery* q) {
  Bstr s;
  EXPECT_EQ(q->GetImportFilterString(s.Put()), S_OK);
  // Copies the text, since the Bstr frees its string when the function returns.
  return std::u16string(s.View());
}

// The import string starts with a group holding the patterns of every format, each format's
// patterns followed by a semicolon. The export string has no such group. This is why import
// indexes count the formats from 1 and export indexes from 0.
TEST(ImportQuery, FilterStringOfTheOwnFormats) {
  OwnFormats env;
  ComPtr<IZUZavezImportQuery> q;
  ASSERT_EQ((MakeQuery<vx::ImageImportQuery>(IID_IZUZavezImportQuery, q)), S_OK);
  EXPECT_EQ(
      FilterOf(q.Get()),
      u"Image files (*.tga;*.bmp;*.dib;*.jpg;*.jpeg;*.png;)|*.tga;*.bmp;*.dib;*.jpg;*.jpeg;*.png;|"
      u"Targa Files (*.tga)|*.tga|Windows Bitmap Files (*.bmp;*.dib)|*.bmp;*.dib|"
      u"JPEG Files (*.jpg;*.jpeg)|*.jpg;*.jpeg|PNG Files (*.png)|*.png|");
  EXPECT_EQ(q->GetImportFilterString(nullptr), E_POINTER);

  ComPtr<IZUZavezExportQuery> e;
  ASSERT_EQ((MakeQuery<vx::ImageExportQuery>(IID_IZUZavezExportQuery, e)), S_OK);
  Bstr s;
  ASSERT_EQ(e->GetExportFilterString(s.Put()), S_OK);
  EXPECT_EQ(s.View(),
            u"Targa Files (*.tga)|*.tga|Windows Bitmap Files (*.bmp;*.dib)|*.bmp;*.dib|"
            u"JPEG Files (*.jpg;*.jpeg)|*.jpg;*.jpeg|PNG Files (*.png)|*.png|");
  EXPECT_EQ(e->GetExportFilterString(nullptr), E_POINTER);
}

// An index from 1 to 4 picks the format and the extension is ignored. With 0, a negative index or
// one past the end, the text after the last dot decides, in either case of letters.
TEST(ImportQuery, SelectsTheCreatorByIndexThenExtension) {
  OwnFormats env;
  ComPtr<IZUZavezImportQuery> q;
  ASSERT_EQ((MakeQuery<vx::ImageImportQuery>(IID_IZUZavezImportQuery, q)), S_OK);
  struct Row {
    const char16_t* name;
    LONG index;
    // E_FAIL comes from the fake creator, so it means that one was found. E_NOTIMPL means that no
    // format has the extension, and E_INVALIDARG that the name has no dot. "trailing." has a dot
    // and an empty extension, so it gives E_NOTIMPL.
    HRESULT result;
    const CLSID* creator;  // null: no creator reached
  };
  const Row rows[] = {
      {u"photo.JPG", 0, E_FAIL, &CLSID_JpegImageImportCreator},
      {u"photo.jpeg", 0, E_FAIL, &CLSID_JpegImageImportCreator},
      {u"picture.bmp.tga", 0, E_FAIL, &CLSID_TargaImageImportCreator},
      {u"dir.png/picture", 0, E_NOTIMPL, nullptr},  // the folder's dot: extension "png/picture"
      {u"noextension", 0, E_INVALIDARG, nullptr},
      {u"", 0, E_INVALIDARG, nullptr},
      {u"trailing.", 0, E_NOTIMPL, nullptr},
      {u"photo.gif", 0, E_NOTIMPL, nullptr},
      {u"photo.png", 5, E_FAIL, &CLSID_PngImageImportCreator},    // past the end
      {u"photo.png", -5, E_FAIL, &CLSID_PngImageImportCreator},   // negative
      {u"photo.png", 1, E_FAIL, &CLSID_TargaImageImportCreator},  // the index wins
      {u"photo.png", 4, E_FAIL, &CLSID_PngImageImportCreator},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name, row.name + std::char_traits<char16_t>::length(row.name)) +
                 " #" + std::to_string(row.index));
    // Cleared for each row; otherwise the creator of an earlier row could pass for this one's.
    g_lastCreator = GUID_NULL;
    Bstr name(row.name);
    IZUZavezImport* image = reinterpret_cast<IZUZavezImport*>(0x1);
    EXPECT_EQ(q->GetImportObject(name.Get(), row.index, &image), row.result);
    EXPECT_EQ(g_lastCreator, row.creator != nullptr ? *row.creator : GUID_NULL);
  }
  IZUZavezImport* image = nullptr;
  EXPECT_EQ(q->GetImportObject(nullptr, 0, &image), E_POINTER);
}

// Each row adds one damaged class beside the four good ones. The query must refuse to be built at
// all, not leave the damaged class out of its list.
TEST(ImportQuery, BadRegistrationFailsEveryConstruction) {
  const CLSID bad = comrt::MakeGuid("0BAD0BAD-0000-0000-0000-000000000001");
  struct Row {
    const char* name;
    // Receives the registry and the class's key, and writes the damaged entries below that key.
    std::function<void(fakes::Registry&, const std::u16string&)> registerIt;
  };
  const Row rows[] = {
      {"missing Filter key",
       [](fakes::Registry& r, const std::u16string& k) {
         r.SetString(k + u"\\Extension", u"", u"x");
       }},
      {"missing Extension key",
       [](fakes::Registry& r, const std::u16string& k) {
         r.SetString(k + u"\\Filter", u"", u"X");
       }},
      {"over-long name",
       [](fakes::Registry& r, const std::u16string& k) {
         r.SetString(k + u"\\Filter", u"", std::u16string(129, u'n'));
         r.SetString(k + u"\\Extension", u"", u"x");
       }},
      {"name of the wrong type",
       [](fakes::Registry& r, const std::u16string& k) {
         // The bytes are a proper "X" with its terminator, so only the type REG_BINARY is wrong.
         r.SetRaw(k + u"\\Filter", u"", REG_BINARY, {'X', 0, 0, 0});
         r.SetString(k + u"\\Extension", u"", u"x");
       }},
      {"name without terminator",
       [](fakes::Registry& r, const std::u16string& k) {
         r.SetRaw(k + u"\\Filter", u"", REG_SZ, {'X', 0});
         r.SetString(k + u"\\Extension", u"", u"x");
       }},
      {"odd byte count",
       [](fakes::Registry& r, const std::u16string& k) {
         // Three bytes are not a whole number of 2-byte characters.
         r.SetRaw(k + u"\\Filter", u"", REG_SZ, {'X', 0, 0});
         r.SetString(k + u"\\Extension", u"", u"x");
       }},
      {"non-string extension",
       [](fakes::Registry& r, const std::u16string& k) {
         r.SetString(k + u"\\Filter", u"", u"X");
         r.SetRaw(k + u"\\Extension", u"", REG_DWORD, {1, 0, 0, 0});
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OwnFormats env;
    OLECHAR text[40];
    // The text takes 38 characters and a terminator, so 40 is enough.
    StringFromGUID2(bad, text, 40);
    row.registerIt(env.registry, u"CLSID\\" + std::u16string(text));
    env.categories.Add(CATID_ImageImport, bad);
    // The second attempt shows that a failed build isn't kept as a finished list: it must fail
    // again, not succeed with a partial one.
    for (int attempt = 0; attempt < 2; ++attempt) {
      ComPtr<IZUZavezImportQuery> q;
      EXPECT_EQ((MakeQuery<vx::ImageImportQuery>(IID_IZUZavezImportQuery, q)), E_FAIL);
      EXPECT_FALSE(q);
    }
  }
  fakes::Environment empty;
  // An error while listing the category fails construction, unlike an empty category, which gives
  // a working query without formats.
  empty.categories.fail = true;
  ComPtr<IZUZavezImportQuery> q;
  EXPECT_EQ((MakeQuery<vx::ImageImportQuery>(IID_IZUZavezImportQuery, q)), E_FAIL);
}

// An extension that doesn't fit ends that class's list but, unlike the damage in the test above,
// doesn't fail the query. Extensions read before it are kept and later ones are dropped.
TEST(ImportQuery, ExtensionListEndsAtAValueThatDoesNotFit) {
  fakes::Environment env;
  const CLSID id = comrt::MakeGuid("00000000-0000-0000-0000-0000000000A1");
  OLECHAR text[40];
  StringFromGUID2(id, text, 40);
  const std::u16string key = u"CLSID\\" + std::u16string(text);
  env.registry.SetString(key + u"\\Filter", u"", u"T");
  env.registry.SetString(key + u"\\Extension", u"", u"tga");
  // Eleven letters and a terminator take 24 bytes, more than the 18 there is room for. "tpic"
  // would fit, but it comes after this value and is never reached.
  env.registry.SetString(key + u"\\Extension", u"a", u"elevenchars");
  env.registry.SetString(key + u"\\Extension", u"b", u"tpic");
  // A second class whose extension fills all 18 bytes without a terminator.
  const CLSID id2 = comrt::MakeGuid("00000000-0000-0000-0000-0000000000A2");
  StringFromGUID2(id2, text, 40);
  const std::u16string key2 = u"CLSID\\" + std::u16string(text);
  env.registry.SetString(key2 + u"\\Filter", u"", u"U");
  env.registry.SetRaw(key2 + u"\\Extension", u"", REG_SZ,
                      {'a', 0, 'b', 0, 'c', 0, 'd', 0, 'e', 0, 'f', 0, 'g', 0, 'h', 0, 'i', 0});
  env.categories.Add(CATID_ImageImport, id);
  env.categories.Add(CATID_ImageImport, id2);
  ComPtr<IZUZavezImportQuery> q;
  ASSERT_EQ((MakeQuery<vx::ImageImportQuery>(IID_IZUZavezImportQuery, q)), S_OK);
  // The first class adds "*.tga;" to the group. The second has no extensions left and adds only
  // its ";", which gives "*.tga;;". It still gets an entry, with empty brackets and an empty
  // pattern: "U ()||".
  EXPECT_EQ(FilterOf(q.Get()), u"Image files (*.tga;;)|*.tga;;|T (*.tga)|*.tga|U ()||");
}

TEST(ImportQuery, TheListIsBuiltOncePerProcess) {
  OwnFormats env;
  ComPtr<IZUZavezImportQuery> first;
  ASSERT_EQ((MakeQuery<vx::ImageImportQuery>(IID_IZUZavezImportQuery, first)), S_OK);
  const int opens = env.registry.opens;
  // With the keys gone, a second query that read the registry again could not give the same filter
  // string.
  env.registry.root.children.clear();  // unregistering changes nothing now
  ComPtr<IZUZavezImportQuery> second;
  ASSERT_EQ((MakeQuery<vx::ImageImportQuery>(IID_IZUZavezImportQuery, second)), S_OK);
  // The count of opened keys must not move: the second query reuses the list without touching the
  // registry.
  EXPECT_EQ(env.registry.opens, opens);
  EXPECT_EQ(FilterOf(second.Get()), FilterOf(first.Get()));
  ComPtr<IMarshal> marshal;
  EXPECT_EQ(second->QueryInterface(IID_IMarshal, marshal.PutVoid()), S_OK);
}

// Having no formats isn't a construction error. The calls report it instead, with E_NOTIMPL, even
// for a name with a usable extension.
TEST(ImportQuery, NoFormatsRegistered) {
  fakes::Environment env;
  ComPtr<IZUZavezImportQuery> q;
  ASSERT_EQ((MakeQuery<vx::ImageImportQuery>(IID_IZUZavezImportQuery, q)), S_OK);
  Bstr s;
  EXPECT_EQ(q->GetImportFilterString(s.Put()), E_NOTIMPL);
  Bstr name(u"a.png");
  IZUZavezImport* image = nullptr;
  EXPECT_EQ(q->GetImportObject(name.Get(), 0, &image), E_NOTIMPL);
}

// Reads the depth through the settings interface. The start value 0 differs from both depths that
// the tests expect, 16 and 32.
BYTE DepthOf(IZUZavezExport* exporter) {
  ComPtr<IBitmapExportCtrl> ctrl;
  EXPECT_EQ(exporter->QueryInterface(IID_IBitmapExportCtrl, ctrl.PutVoid()), S_OK);
  BYTE depth = 0;
  ctrl->get_BitDepth(&depth);
  return depth;
}

// Tells which fake exporter the query created, since all of them share the same interfaces.
CLSID ClassOf(IUnknown* object) {
  ComPtr<IPersistStream> persist;
  EXPECT_EQ(object->QueryInterface(IID_IPersistStream, persist.PutVoid()), S_OK);
  CLSID id{};
  persist->GetClassID(&id);
  return id;
}

// Builds the 17 bytes that FakeExport loads: the marker at 0 to 15, the depth at 16. Passing
// another class's marker makes a record that Load refuses.
std::shared_ptr<std::vector<uint8_t>> RecordFor(const CLSID& marker, BYTE depth) {
  auto bytes = std::make_shared<std::vector<uint8_t>>(17);
  std::memcpy(bytes->data(), &marker, 16);  // little-endian layout on this machine
  (*bytes)[16] = depth;
  return bytes;
}

// A stream name is the class identifier without braces, cut to 30 characters. The full text has
// 36, so the last six digits are dropped. Compound file storages allow names of at most 31
// characters, so the whole identifier would not fit.
TEST(ExportQuery, StreamNames) {
  struct Row {
    const CLSID* clsid;
    const char16_t* name;
  };
  const Row rows[] = {{&CLSID_TargaExport, u"1A21AA30-563B-4594-B648-A316B4"},
                      {&CLSID_BitmapExport, u"9D8EF5CF-F475-47E5-A935-2826B4"},
                      {&CLSID_JpegExport, u"9E87E2AE-FED8-4AC5-A989-922E36"},
                      {&CLSID_PngExport, u"3E473B9F-B9F3-4085-947F-FF937B"}};
  OwnFormats env;
  for (const Row& row : rows) {
    ComPtr<IPersistStream> persist;
    ASSERT_EQ(env.classes.Create(*row.clsid, IID_IPersistStream, persist.PutVoid()), S_OK);
    // The name is derived from the class identifier the object reports, and the caller must free
    // it.
    LPOLESTR name = vx::MakeStreamName(persist.Get());
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::u16string(name), row.name);
    CoTaskMemFree(name);
  }
  EXPECT_EQ(vx::MakeStreamName(nullptr), nullptr);
}

// Export indexes run from 0 to 3 and win over the file name; outside that range the extension
// decides. A missing stream or a refused record is no error here: the caller gets S_OK and an
// exporter with default settings.
TEST(ExportQuery, GetExportObjectLoadsSettingsFromTheStorage) {
  OwnFormats env;
  ComPtr<IZUZavezExportQuery> q;
  ASSERT_EQ((MakeQuery<vx::ImageExportQuery>(IID_IZUZavezExportQuery, q)), S_OK);
  fakes::Storage storage;
  storage.streams[u"9E87E2AE-FED8-4AC5-A989-922E36"] = RecordFor(CLSID_JpegExport, 16);
  storage.streams[u"3E473B9F-B9F3-4085-947F-FF937B"] = RecordFor(CLSID_TargaExport, 16);  // foreign
  struct Row {
    const char16_t* name;
    LONG index;
    bool withStorage;
    const CLSID* expected;
    BYTE depth;
  };
  const Row rows[] = {
      {u"whatever.png", 0, false, &CLSID_TargaExport, 32},
      {u"out.PNG", 9, false, &CLSID_PngExport, 32},
      {u"out.PNG", -1, true, &CLSID_PngExport, 32},  // foreign record: defaults
      {u"x", 2, true, &CLSID_JpegExport, 16},        // loaded
      {u"x", 1, true, &CLSID_BitmapExport, 32},      // no stream: defaults
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.index);
    Bstr name(row.name);
    IZUZavezExport* raw = reinterpret_cast<IZUZavezExport*>(0x1);
    ASSERT_EQ(q->GetExportObject(name.Get(), row.index, row.withStorage ? &storage : nullptr, &raw),
              S_OK);
    // GetExportObject hands over a reference that the caller owns; Attach takes it without adding
    // another.
    ComPtr<IZUZavezExport> exporter = ComPtr<IZUZavezExport>::Attach(raw);
    EXPECT_EQ(ClassOf(exporter.Get()), *row.expected);
    EXPECT_EQ(DepthOf(exporter.Get()), row.depth);
  }
  // 0x12 is STGM_READWRITE (0x2) with STGM_SHARE_EXCLUSIVE (0x10).
  for (DWORD mode : storage.openModes) EXPECT_EQ(mode, 0x12u);
  // Looking for settings must not create a stream, not even for the Bitmap row, which finds none.
  EXPECT_TRUE(storage.createModes.empty());
  EXPECT_EQ(q->GetExportObject(nullptr, 0, nullptr, nullptr), E_INVALIDARG);
  IZUZavezExport* raw = reinterpret_cast<IZUZavezExport*>(0x1);
  // A null name matters only when the extension has to decide, as with -1. The result pointer must
  // be cleared on this failure.
  EXPECT_EQ(q->GetExportObject(nullptr, -1, nullptr, &raw), E_POINTER);
  EXPECT_EQ(raw, nullptr);
  Bstr bad(u"file.gif");
  // Index 4 is one past the last format, so the extension is used, and no format has "gif".
  EXPECT_EQ(q->GetExportObject(bad.Get(), 4, nullptr, &raw), E_NOTIMPL);
}

// When Load refuses a record, the query must drop that object and create another, because the
// first may have kept part of what it read.
TEST(ExportQuery, GetExportObjectHandsOutNoHalfLoadedExporter) {
  OwnFormats env;
  // Inserted at the front so that it is found before the factory OwnFormats added for the same
  // class.
  env.classes.factories.insert(env.classes.factories.begin(),
                               {CLSID_PngExport, FactoryOf<KeepsWhatItRead>()});
  ComPtr<IZUZavezExportQuery> q;
  ASSERT_EQ((MakeQuery<vx::ImageExportQuery>(IID_IZUZavezExportQuery, q)), S_OK);
  fakes::Storage storage;
  // Marker and length would satisfy FakeExport, but KeepsWhatItRead asks for an 18th byte and
  // refuses the record.
  storage.streams[u"3E473B9F-B9F3-4085-947F-FF937B"] = RecordFor(CLSID_PngExport, 16);
  struct Row {
    const char* what;
    LONG index;
  };
  const Row rows[] = {{"by its index", 3}, {"by the extension", -1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Bstr name(u"out.png");
    const int creations = env.classes.creations;
    IZUZavezExport* raw = nullptr;
    ASSERT_EQ(q->GetExportObject(name.Get(), row.index, &storage, &raw), S_OK);
    ComPtr<IZUZavezExport> exporter = ComPtr<IZUZavezExport>::Attach(raw);
    EXPECT_EQ(DepthOf(exporter.Get()), 32);  // not the 16 that the refused record held
    ComPtr<IPersistStream> persist;
    ASSERT_EQ(exporter->QueryInterface(IID_IPersistStream, persist.PutVoid()), S_OK);
    // The refused object was marked dirty by its own put, so a clean one is further proof that it
    // was replaced.
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    EXPECT_EQ(env.classes.creations, creations + 2);  // the refusing one, then a fresh one
  }
}

// A frame that plays the user: sets the depth on every object it can and reports OK.
HRESULT ChangeDepthTo16(ULONG count, IUnknown** objects, ULONG, CLSID*) {
  // Objects without the settings interface are passed over.
  for (ULONG i = 0; i < count; ++i) {
    ComPtr<IBitmapExportCtrl> ctrl;
    if (SUCCEEDED(objects[i]->QueryInterface(IID_IBitmapExportCtrl, ctrl.PutVoid())))
      ctrl->put_BitDepth(16);
  }
  return S_OK;
}

// Index 2 is JPEG. Its stream is written only if the frame leaves the exporter dirty, so the first
// call, where nothing is changed, creates none.
TEST(ExportQuery, ConfigureOneFormatSavesOnlyAfterAChange) {
  OwnFormats env;
  ComPtr<IZUZavezExportQuery> q;
  ASSERT_EQ((MakeQuery<vx::ImageExportQuery>(IID_IZUZavezExportQuery, q)), S_OK);
  fakes::Storage storage;
  // Cancel: nothing written.
  EXPECT_EQ(q->ConfigureExport(nullptr, 2, &storage), S_OK);
  EXPECT_EQ(env.frame.shown, 1);
  EXPECT_EQ(env.frame.caption, u"Export Image");
  EXPECT_TRUE(storage.streams.empty());
  // OK after a change: the stream is saved and GetExportObject loads it.
  env.frame.onShow = ChangeDepthTo16;
  EXPECT_EQ(q->ConfigureExport(nullptr, 2, &storage), S_OK);
  ASSERT_EQ(storage.streams.size(), 1u);
  // 0x1011 is STGM_CREATE (0x1000), STGM_SHARE_EXCLUSIVE (0x10) and STGM_WRITE (0x1): an existing
  // stream is replaced.
  EXPECT_EQ(storage.createModes, std::vector<DWORD>{0x1011u});
  Bstr name(u"x");
  IZUZavezExport* raw = nullptr;
  ASSERT_EQ(q->GetExportObject(name.Get(), 2, &storage, &raw), S_OK);
  ComPtr<IZUZavezExport> exporter = ComPtr<IZUZavezExport>::Attach(raw);
  EXPECT_EQ(DepthOf(exporter.Get()), 16);
  // A stored record that Load rejects ends the call before the frame.
  storage.streams.begin()->second = RecordFor(CLSID_TargaExport, 24);
  const int shown = env.frame.shown;
  // ConfigureExport is stricter than GetExportObject, which answers a refused record with
  // defaults.
  EXPECT_EQ(q->ConfigureExport(nullptr, 2, &storage), E_FAIL);
  EXPECT_EQ(env.frame.shown, shown);
  // The frame's failure is returned.
  env.frame.onShow = [](ULONG, IUnknown**, ULONG, CLSID*) { return E_ABORT; };
  EXPECT_EQ(q->ConfigureExport(nullptr, 1, nullptr), E_ABORT);
}

TEST(ExportQuery, ConfigureRefusesBadIndexesBeforeShowingAnything) {
  OwnFormats env;
  ComPtr<IZUZavezExportQuery> q;
  ASSERT_EQ((MakeQuery<vx::ImageExportQuery>(IID_IZUZavezExportQuery, q)), S_OK);
  // Valid indexes are 0 to 3 for one format and -1 for all, so -2 and 4 lie just outside. The last
  // value is the lowest LONG.
  for (LONG index : {-2, 4, 100, static_cast<LONG>(0x80000000u)}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(q->ConfigureExport(nullptr, index, nullptr), E_INVALIDARG);
  }
  EXPECT_EQ(env.frame.shown, 0);
  // The index is checked before an exporter is created, not just before the frame is shown.
  EXPECT_EQ(env.classes.creations, 0);
}

// Index -1 puts every format into one frame. Unlike the single-format call, it writes all the
// streams whether or not a setting changed, and still returns the frame's failure.
TEST(ExportQuery, ConfigureAllWritesEveryStreamEvenOnCancel) {
  OwnFormats env;
  ComPtr<IZUZavezExportQuery> q;
  ASSERT_EQ((MakeQuery<vx::ImageExportQuery>(IID_IZUZavezExportQuery, q)), S_OK);
  fakes::Storage storage;
  ULONG objects = 0;
  ULONG pages = 0;
  // The counts are copied out through the captured references and checked after the call.
  env.frame.onShow = [&](ULONG objectCount, IUnknown**, ULONG pageCount, CLSID*) {
    objects = objectCount;
    pages = pageCount;
    return E_ABORT;  // the user cancelled, or the frame failed
  };
  EXPECT_EQ(q->ConfigureExport(nullptr, -1, &storage), E_ABORT);
  EXPECT_EQ(objects, 4u);
  EXPECT_EQ(pages, 4u);
  EXPECT_EQ(storage.streams.size(), 4u);
  for (const auto& [name, bytes] : storage.streams) {
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    // The names are cut to 30 characters, and each record is the 16-byte marker plus one byte of
    // depth.
    EXPECT_EQ(name.size(), 30u);
    EXPECT_EQ(bytes->size(), 17u);
  }
}

TEST(ExportQuery, ConfigureAllWithoutPagesFails) {
  fakes::Environment env;
  ComPtr<IZUZavezExportQuery> q;
  ASSERT_EQ((MakeQuery<vx::ImageExportQuery>(IID_IZUZavezExportQuery, q)), S_OK);
  // With no formats there is no page to show, so -1 fails with E_FAIL. Index 0 is refused as out
  // of range, since the list is empty.
  EXPECT_EQ(q->ConfigureExport(nullptr, -1, nullptr), E_FAIL);
  EXPECT_EQ(q->ConfigureExport(nullptr, 0, nullptr), E_INVALIDARG);
  Bstr s;
  EXPECT_EQ(q->GetExportFilterString(s.Put()), E_NOTIMPL);
}

}  // namespace

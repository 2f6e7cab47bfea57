// The TIFF module in one registry with libvximgio: the queries, unchanged, list TIFF, create
// its importer by either extension and by index and its exporter with stored settings, and the
// all-formats frame shows its page. Each module unregistered alone leaves the others, their
// formats and the categories as they were, as hosts started afresh find them.
#include "comrt/bstr.h"
#include "comrt/storage.h"
#include "tests/modules/support/beside_first_module.h"
#include "tests/pages/page_test_support.h"
#include "tests/runtime/registrar/registry_dump.h"
#include "tiff/pages/tiff_page_ids.h"
#include "vximgio/vximgio_tiff.h"
#include "vximgio/vximgio_webgif.h"

namespace {

using namespace pagetest;
using comrt::Bstr;
using moduletest::FreshHostView;
using moduletest::kFourExports;
using moduletest::kFourImports;
using moduletest::Regsvr;
using moduletest::Text;

// The categories manager lists members in the order of their class identifiers: TIFF's
// creator (F8B4…) and exporter (E1D2…) come last.
const char16_t kFiveImports[] =
    u"Image files (*.png;*.bmp;*.dib;*.jpg;*.jpeg;*.tga;*.tif;*.tiff;)|"
    u"*.png;*.bmp;*.dib;*.jpg;*.jpeg;*.tga;*.tif;*.tiff;|"
    u"PNG Files (*.png)|*.png|Windows Bitmap Files (*.bmp;*.dib)|*.bmp;*.dib|"
    u"JPEG Files (*.jpg;*.jpeg)|*.jpg;*.jpeg|Targa Files (*.tga)|*.tga|"
    u"TIFF Files (*.tif;*.tiff)|*.tif;*.tiff|";
const char16_t kFiveExports[] =
    u"Targa Files (*.tga)|*.tga|PNG Files (*.png)|*.png|"
    u"Windows Bitmap Files (*.bmp;*.dib)|*.bmp;*.dib|JPEG Files (*.jpg;*.jpeg)|*.jpg;*.jpeg|"
    u"TIFF Files (*.tif;*.tiff)|*.tif;*.tiff|";
constexpr LONG kTiffImportIndex = 5;
constexpr LONG kTiffExportIndex = 4;

// A picture whose channels all differ, alpha included.
std::vector<BYTE> Picture(LONG w, LONG h) {
  std::vector<BYTE> p(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<BYTE>(i * 53 + 7);
  return p;
}

class TiffBesideTheFirstModule : public moduletest::BesideTheFirstModule {
 protected:
  static void SetUpTestSuite() { RegisterWith(TF_MODULE_PATH); }
  ComPtr<ITiffExportCtrl> TiffExporter(IStorage* storage, ComPtr<IZUZavezExport>& exporter) {
    return Exporter<ITiffExportCtrl>(kTiffExportIndex, IID_ITiffExportCtrl, storage, exporter);
  }
};

TEST_F(TiffBesideTheFirstModule, TheFilterStringsListTiff) {
  Bstr filter;
  ASSERT_EQ(importQuery_->GetImportFilterString(filter.Put()), S_OK);
  EXPECT_EQ(filter.View(), kFiveImports);
  ASSERT_EQ(exportQuery_->GetExportFilterString(filter.Put()), S_OK);
  EXPECT_EQ(filter.View(), kFiveExports);
}

TEST_F(TiffBesideTheFirstModule, FilesExportedByIndexImportByEitherExtensionAndByIndex) {
  const std::vector<BYTE> picture = Picture(7, 5);
  ComPtr<IZUZavezExport> exporter;
  ASSERT_TRUE(TiffExporter(nullptr, exporter));
  for (const char* name : {"a.tif", "a.tiff"}) {
    Bstr out(Path(name));
    ASSERT_EQ(exporter->Export(out.Get(), 7, 5, const_cast<BYTE*>(picture.data())), S_OK);
  }
  const struct {
    const char* file;
    LONG index;
  } rows[] = {{"a.tif", 0}, {"a.tiff", -1}, {"a.tiff", kTiffImportIndex}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.file << " at index " << row.index);
    Bstr name(Path(row.file));
    ComPtr<IZUZavezImport> image;
    ASSERT_EQ(importQuery_->GetImportObject(name.Get(), row.index, image.Put()), S_OK);
    LONG w = 0, h = 0, alpha = -1;
    image->GetDimensions(&w, &h);
    image->GetAlphaDeep(&alpha);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 5);
    EXPECT_EQ(alpha, 8);
    std::vector<BYTE> pixels(picture.size());
    EXPECT_EQ(image->Import(pixels.data(), static_cast<LONG>(pixels.size())), S_OK);
    EXPECT_EQ(pixels, picture);
    ComPtr<IZUZavezImageMetadata> metadata;
    EXPECT_EQ(image->QueryInterface(IID_IZUZavezImageMetadata, metadata.PutVoid()), S_OK);
  }
}

TEST_F(TiffBesideTheFirstModule, TheExporterTakesItsStoredSettingsByIndexAndExtension) {
  ComPtr<IStorage> storage;
  ASSERT_EQ(StgCreateMemoryStorage(storage.Put()), S_OK);
  {
    ComPtr<IZUZavezExport> exporter;
    Bstr out(Path("out.tiff"));
    ASSERT_EQ(exportQuery_->GetExportObject(out.Get(), -1, nullptr, exporter.Put()), S_OK);
    ComPtr<ITiffExportCtrl> tiff;
    ASSERT_EQ(exporter->QueryInterface(IID_ITiffExportCtrl, tiff.PutVoid()), S_OK);
    ASSERT_EQ(tiff->put_Compression(VXT_TIFF_PACKBITS), S_OK);
    ComPtr<IPersistStream> persist;
    ASSERT_EQ(exporter->QueryInterface(IID_IPersistStream, persist.PutVoid()), S_OK);
    ComPtr<IStream> stream;
    // The stream is named after the class identifier, its first 30 characters.
    ASSERT_EQ(storage->CreateStream(u"E1D249D0-8035-45A9-AD89-59CB95", 0x1011, 0, 0, stream.Put()),
              S_OK);
    ASSERT_EQ(persist->Save(stream.Get(), TRUE), S_OK);
  }
  ComPtr<IZUZavezExport> exporter;
  const ComPtr<ITiffExportCtrl> tiff = TiffExporter(storage.Get(), exporter);
  ASSERT_TRUE(tiff);
  LONG compression = 0;
  tiff->get_Compression(&compression);
  EXPECT_EQ(compression, VXT_TIFF_PACKBITS);
}

TEST_F(TiffBesideTheFirstModule, TheAllFormatsFrameHasTheTiffPageWhichChangesOnlyTheTiffExporter) {
  ComPtr<IStorage> storage;
  ASSERT_EQ(StgCreateMemoryStorage(storage.Put()), S_OK);
  KeyScript keys;
  keys.Then([] {
        const std::string screen = FrameText();
        for (const char* tab : {"Targa", "Bitmap", "Jpeg", "Png", "TIFF"}) {
          EXPECT_NE(screen.find(tab), std::string::npos) << tab << "\n" << screen;
        }
      })
      .Alt(u'i')
      .Then([] {
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), vx::IDC_TIFF_COMPRESSION) << FrameText();
        EXPECT_NE(FrameText().find("Horizontal predictor"), std::string::npos) << FrameText();
      })
      .Key(VK_UP)  // LZW to none
      .Key(VK_RETURN);
  ASSERT_EQ(exportQuery_->ConfigureExport(nullptr, -1, storage.Get()), S_OK);
  EXPECT_TRUE(keys.Finished());
  EXPECT_EQ(StreamNames(storage.Get()).size(), 5u);
  ComPtr<IZUZavezExport> exporter;
  const ComPtr<ITiffExportCtrl> tiff = TiffExporter(storage.Get(), exporter);
  ASSERT_TRUE(tiff);
  LONG compression = 0;
  tiff->get_Compression(&compression);
  EXPECT_EQ(compression, VXT_TIFF_NONE);
  ComPtr<IZUZavezExport> png;
  ASSERT_EQ(exportQuery_->GetExportObject(nullptr, 1, storage.Get(), png.Put()), S_OK);
  ComPtr<IPngExportCtrl> pngSettings;
  ASSERT_EQ(png->QueryInterface(IID_IPngExportCtrl, pngSettings.PutVoid()), S_OK);
  LONG level = 0;
  pngSettings->get_CompressionLevel(&level);
  EXPECT_EQ(level, 6);
}

TEST(EachModuleUnregisteredAlone, LeavesTheOthersTheirFormatsAndTheCategories) {
  vxtest::TempDir registry;
  ASSERT_TRUE(Regsvr("", VX_MODULE_PATH));
  const std::vector<std::string> first = FreshHostView();
  ASSERT_EQ(first.size(), 4u);
  EXPECT_EQ(first[0], Narrow(kFourImports));
  EXPECT_EQ(first[1], Narrow(kFourExports));
  ASSERT_TRUE(Regsvr("", WG_MODULE_PATH));
  const std::vector<std::string> firstAndWebGif = FreshHostView();
  ASSERT_TRUE(Regsvr("", TF_MODULE_PATH));
  const std::vector<std::string> all = FreshHostView();
  ASSERT_EQ(all.size(), 4u);
  EXPECT_NE(all[0].find("|TIFF Files (*.tif;*.tiff)|*.tif;*.tiff|"), std::string::npos);
  EXPECT_NE(all[0].find("|WebP Files (*.webp)|*.webp|"), std::string::npos);
  EXPECT_NE(all[2].find(Text(CLSID_TiffImageImportCreator)), std::string::npos);
  EXPECT_NE(all[3].find(Text(CLSID_TiffExport)), std::string::npos);
  // TIFF alone goes: the host sees what it saw before TIFF came.
  ASSERT_TRUE(Regsvr("-u ", TF_MODULE_PATH));
  EXPECT_EQ(FreshHostView(), firstAndWebGif);
  EXPECT_TRUE(vxtest::DumpUnder("VxTiff").empty());
  EXPECT_TRUE(vxtest::DumpUnder("CLSID\\" + Text(CLSID_TiffExport)).empty());
  // Back again, then the WebP and GIF module alone goes: TIFF and the first module stay.
  ASSERT_TRUE(Regsvr("", TF_MODULE_PATH));
  EXPECT_EQ(FreshHostView(), all);
  ASSERT_TRUE(Regsvr("-u ", WG_MODULE_PATH));
  const std::vector<std::string> firstAndTiff = FreshHostView();
  ASSERT_EQ(firstAndTiff.size(), 4u);
  EXPECT_EQ(firstAndTiff[0], Narrow(kFiveImports));
  EXPECT_EQ(firstAndTiff[1], Narrow(kFiveExports));
  // Then TIFF too: the first module is as it was alone.
  ASSERT_TRUE(Regsvr("-u ", TF_MODULE_PATH));
  EXPECT_EQ(FreshHostView(), first);
}

}  // namespace

namespace {

// The lines of the whole registry but the records of who registered what, which an
// unregistration and the registration after it rewrite.
std::vector<std::string> ClassesRootLines() {
  std::vector<std::string> lines;
  for (const std::string& line : vxtest::DumpRegistry())
    if (line.rfind("ComrtModules", 0) != 0) lines.push_back(line);
  return lines;
}

// Each of the three modules unregistered alone, the others registered: a host started afresh
// finds the others' formats in both categories, each category still described, and the others'
// class keys as they were, while the module's own classes are gone from the categories;
// registered again, the registry is as it was before.
TEST(EachOfThreeModulesUnregisteredAlone, LeavesTheOtherTwoTheirFormatsAndTheCategories) {
  vxtest::TempDir registry;
  for (const char* module : {VX_MODULE_PATH, WG_MODULE_PATH, TF_MODULE_PATH})
    ASSERT_TRUE(Regsvr("", module));
  const std::vector<std::string> all = FreshHostView();
  ASSERT_EQ(all.size(), 4u);
  const std::vector<std::string> before = ClassesRootLines();
  struct Module {
    const char* name;
    const char* path;
    std::vector<const CLSID*> classes;  // its members of the two categories
  };
  const Module modules[] = {
      // the first one serves the queries
      {"the first module",
       VX_MODULE_PATH,
       {&CLSID_BitmapImageImportCreator, &CLSID_JpegImageImportCreator,
        &CLSID_TargaImageImportCreator, &CLSID_PngImageImportCreator, &CLSID_TargaExport,
        &CLSID_BitmapExport, &CLSID_JpegExport, &CLSID_PngExport}},
      {"WebP and GIF",
       WG_MODULE_PATH,
       {&CLSID_WebpImageImportCreator, &CLSID_GifImageImportCreator, &CLSID_WebpExport}},
      {"TIFF", TF_MODULE_PATH, {&CLSID_TiffImageImportCreator, &CLSID_TiffExport}},
  };
  for (const Module& gone : modules) {
    SCOPED_TRACE(gone.name);
    ASSERT_TRUE(Regsvr("-u ", gone.path));
    const std::vector<std::string> view = FreshHostView();
    ASSERT_EQ(view.size(), 4u);
    const std::string members = view[2] + " " + view[3];
    for (const Module& other : modules) {
      for (const CLSID* clsid : other.classes) {
        SCOPED_TRACE(Text(*clsid));
        EXPECT_EQ(members.find(Text(*clsid)) != std::string::npos, &other != &gone);
        if (&other == &gone) continue;
        const std::string key = "CLSID\\" + Text(*clsid);
        std::vector<std::string> kept;
        for (const std::string& line : before)
          if (line.rfind(key, 0) == 0) kept.push_back(line);
        EXPECT_EQ(vxtest::DumpUnder(key), kept);
      }
    }
    for (const auto& [catid, description] :
         {std::pair{&CATID_ImageImport, "ZUZavez Import Component Category"},
          std::pair{&CATID_ImageExport, "ZUZavez Export Component Category"}}) {
      const std::vector<std::string> category =
          vxtest::DumpUnder("Component Categories\\" + Text(*catid));
      ASSERT_FALSE(category.empty());
      EXPECT_NE(category.back().find(description), std::string::npos) << category.back();
    }
    // Without the first module there are no queries to list formats; with it, the filter
    // strings are those of the two left.
    if (&gone == &modules[0]) {
      EXPECT_EQ(view[0], "-");
    } else {
      EXPECT_NE(view[0], all[0]);
      EXPECT_NE(view[0].find("|PNG Files (*.png)|*.png|"), std::string::npos) << view[0];
    }
    ASSERT_TRUE(Regsvr("", gone.path));
    EXPECT_EQ(FreshHostView(), all);
    EXPECT_EQ(ClassesRootLines(), before);
  }
}

}  // namespace

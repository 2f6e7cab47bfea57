// Two modules in one registry: libvximgio's queries, unchanged, list the WebP and GIF formats
// of libvximgio-webgif, create their importers and their exporter by extension and by index,
// show the WebP page in the all-formats frame; and a host started after the second module alone
// is unregistered finds libvximgio's four formats and their categories as they were.
#include "comrt/bstr.h"
#include "comrt/storage.h"
#include "tests/modules/support/beside_first_module.h"
#include "tests/modules/webgif/support/gif_files.h"
#include "tests/modules/webgif/support/webp_files.h"
#include "tests/pages/page_test_support.h"
#include "tests/runtime/registrar/registry_dump.h"
#include "vximgio/vximgio_webgif.h"
#include "webgif/pages/webp_page_ids.h"

namespace {

using namespace pagetest;
using comrt::Bstr;
using moduletest::FreshHostView;
using moduletest::kFourExports;
using moduletest::kFourImports;
using moduletest::Text;

// The categories manager lists members in the order of their class identifiers, so GIF
// (E300…) and WebP (EC1F…) come after Targa (B160…), and WebP's exporter (9FDD…) last.
const char16_t kSixImports[] =
    u"Image files (*.png;*.bmp;*.dib;*.jpg;*.jpeg;*.tga;*.gif;*.webp;)|"
    u"*.png;*.bmp;*.dib;*.jpg;*.jpeg;*.tga;*.gif;*.webp;|"
    u"PNG Files (*.png)|*.png|Windows Bitmap Files (*.bmp;*.dib)|*.bmp;*.dib|"
    u"JPEG Files (*.jpg;*.jpeg)|*.jpg;*.jpeg|Targa Files (*.tga)|*.tga|"
    u"GIF Files (*.gif)|*.gif|WebP Files (*.webp)|*.webp|";
// Unlike the import string this has no combined entry at the front, and GIF is absent because it
// is listed for import only.
const char16_t kFiveExports[] =
    u"Targa Files (*.tga)|*.tga|PNG Files (*.png)|*.png|"
    u"Windows Bitmap Files (*.bmp;*.dib)|*.bmp;*.dib|JPEG Files (*.jpg;*.jpeg)|*.jpg;*.jpeg|"
    u"WebP Files (*.webp)|*.webp|";
// Import indexes count the entries of kSixImports with the combined "Image files" entry as 0: PNG
// 1, Bitmap 2, JPEG 3, Targa 4, GIF 5, WebP 6.
constexpr LONG kGifImportIndex = 5;
constexpr LONG kWebpImportIndex = 6;
// Export indexes start at the first real format, as there is no combined entry: Targa 0, PNG 1,
// Bitmap 2, JPEG 3, WebP 4.
constexpr LONG kWebpExportIndex = 4;

// Asks the first module's queries for the second module's formats. An index used here is a
// position in the filter strings above, so a new format or a different class identifier shifts the
// constants together with the strings.
class TwoModules : public moduletest::BesideTheFirstModule {
 protected:
  // gtest calls this once before the first test of the suite, so all tests of this fixture share
  // one registration.
  static void SetUpTestSuite() { RegisterWith(WG_MODULE_PATH); }
  ComPtr<IWebpExportCtrl> WebpExporter(IStorage* storage, ComPtr<IZUZavezExport>& exporter) {
    // Returns the settings interface and hands the exporter itself back through the parameter, so
    // a caller can read the settings and then export with the same object.
    return Exporter<IWebpExportCtrl>(kWebpExportIndex, IID_IWebpExportCtrl, storage, exporter);
  }
};

TEST_F(TwoModules, TheFilterStringsListTheSecondModulesFormats) {
  Bstr filter;
  ASSERT_EQ(importQuery_->GetImportFilterString(filter.Put()), S_OK);
  EXPECT_EQ(filter.View(), kSixImports);
  ASSERT_EQ(exportQuery_->GetExportFilterString(filter.Put()), S_OK);
  EXPECT_EQ(filter.View(), kFiveExports);
}

TEST_F(TwoModules, ImportersComeByExtensionAndByIndex) {
  const vxtest::Bytes picture = vxtest::TestPicture(7, 5, true);
  vxtest::WriteFileBytes(File("a.webp"), vxtest::EncodeLossless(picture, 7, 5));
  vxtest::GifPicture gif;
  gif.width = 7;
  gif.height = 5;
  gif.globalMap = vxtest::ColourTable(8);
  // A single frame that covers the whole 7 x 5 canvas.
  gif.frames.push_back({0, 0, 7, 5, true, {}, 2, vxtest::Indices(7, 5, 8)});
  vxtest::WriteFileBytes(File("a.gif"), vxtest::WriteGif(gif));
  // Index 0 is the combined entry, where the extension picks the importer; 5 and 6 name the GIF
  // and WebP entries directly. Both ways must lead to a working importer.
  const struct {
    const char* file;
    LONG index;
    LONG alphaDeep;
  } rows[] = {{"a.webp", 0, 8},
              {"a.webp", kWebpImportIndex, 8},
              {"a.gif", 0, 8},
              {"a.gif", kGifImportIndex, 8}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.file << " at index " << row.index);
    Bstr name(Path(row.file));
    ComPtr<IZUZavezImport> image;
    ASSERT_EQ(importQuery_->GetImportObject(name.Get(), row.index, image.Put()), S_OK);
    // alpha starts at -1, which is not a depth, so the 8 must come from the importer.
    LONG w = 0, h = 0, alpha = -1;
    image->GetDimensions(&w, &h);
    image->GetAlphaDeep(&alpha);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 5);
    EXPECT_EQ(alpha, row.alphaDeep);
    // 7 x 5 pixels of four bytes, 140 in all, which is also the size passed to Import.
    std::vector<BYTE> pixels(7 * 5 * 4);
    EXPECT_EQ(image->Import(pixels.data(), static_cast<LONG>(pixels.size())), S_OK);
    if (std::string(row.file) == "a.webp") {
      // Only the WebP pixels are compared, with libwebp's own decoding of the same file; for GIF a
      // successful import is enough here.
      EXPECT_EQ(pixels, vxtest::LibwebpDecode(vxtest::ReadFileBytes(File("a.webp"))));
    }
  }
  // The GIF index reads no WebP file: the extension is not consulted.
  Bstr webp(Path("a.webp"));
  ComPtr<IZUZavezImport> image;
  EXPECT_EQ(importQuery_->GetImportObject(webp.Get(), kGifImportIndex, image.Put()), E_FAIL);
}

TEST_F(TwoModules, TheWebpExporterComesByExtensionAndByIndexWithStoredSettings) {
  ComPtr<IStorage> storage;
  ASSERT_EQ(StgCreateMemoryStorage(storage.Put()), S_OK);
  {
    // This block plays an earlier session: it saves an exporter's settings into the storage by
    // hand. Its end releases the exporter and the stream before the storage is read again below.
    ComPtr<IZUZavezExport> exporter;
    Bstr out(Path("out.webp"));
    // No index and no storage: the extension alone selects the exporter, and it starts with its
    // default settings.
    ASSERT_EQ(exportQuery_->GetExportObject(out.Get(), -1, nullptr, exporter.Put()), S_OK);
    ComPtr<IWebpExportCtrl> webp;
    ASSERT_EQ(exporter->QueryInterface(IID_IWebpExportCtrl, webp.PutVoid()), S_OK);
    // 2 differs from the default method 4, so reading 2 back later proves that it came from the
    // storage.
    ASSERT_EQ(webp->put_Method(2), S_OK);
    ComPtr<IPersistStream> persist;
    ASSERT_EQ(exporter->QueryInterface(IID_IPersistStream, persist.PutVoid()), S_OK);
    ComPtr<IStream> stream;
    // The stream is named after the class identifier, its first 30 characters.
    ASSERT_EQ(storage->CreateStream(u"9FDD3667-373D-4629-8CEA-5CC37E", 0x1011, 0, 0, stream.Put()),
              S_OK);
    ASSERT_EQ(persist->Save(stream.Get(), TRUE), S_OK);
  }
  ComPtr<IZUZavezExport> exporter;
  // The query must find the stream by its name and load it into the new exporter; nothing in this
  // test calls Load.
  const ComPtr<IWebpExportCtrl> webp = WebpExporter(storage.Get(), exporter);
  ASSERT_TRUE(webp);
  LONG method = 0;
  webp->get_Method(&method);
  EXPECT_EQ(method, 2);
  const vxtest::Bytes picture = vxtest::TestPicture(6, 4, true);
  Bstr out(Path("made.webp"));
  EXPECT_EQ(exporter->Export(out.Get(), 6, 4, const_cast<BYTE*>(picture.data())), S_OK);
  // The stored settings are lossy, so the test asks only that the file decodes, not that the
  // pixels match.
  EXPECT_FALSE(vxtest::LibwebpDecode(vxtest::ReadFileBytes(File("made.webp"))).empty());
}

TEST_F(TwoModules, TheAllFormatsFrameHasTheWebpPageWhichChangesOnlyTheWebpExporter) {
  ComPtr<IStorage> storage;
  ASSERT_EQ(StgCreateMemoryStorage(storage.Put()), S_OK);
  // The steps are queued before ConfigureExport is called, because that call returns only when the
  // frame closes; keys and checks then run in this order while it is open.
  KeyScript keys;
  keys.Then([] {
        const std::string screen = FrameText();
        for (const char* tab : {"Targa", "Bitmap", "Jpeg", "Png", "WebP"}) {
          EXPECT_NE(screen.find(tab), std::string::npos) << tab << "\n" << screen;
        }
      })
      .Alt(u'w')
      .Then([] {
        // Focus in the quality box shows that Alt+W brought up the WebP page. From there two Tabs
        // pass the slider and reach the Lossless switch, Space turns it on and Return accepts the
        // frame.
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), vx::IDC_WEBP_QUALITY) << FrameText();
        EXPECT_NE(FrameText().find("Lossless"), std::string::npos) << FrameText();
      })
      .Key(VK_TAB)
      .Key(VK_TAB)
      .Key(VK_SPACE)
      .Key(VK_RETURN);
  ASSERT_EQ(exportQuery_->ConfigureExport(nullptr, -1, storage.Get()), S_OK);
  // Had the frame closed early, the checks inside the remaining steps would not have run; this
  // makes that a failure.
  EXPECT_TRUE(keys.Finished());
  // One stream for each of the five exporters, although only the WebP settings were changed.
  EXPECT_EQ(StreamNames(storage.Get()).size(), 5u);
  ComPtr<IZUZavezExport> exporter;
  const ComPtr<IWebpExportCtrl> webp = WebpExporter(storage.Get(), exporter);
  ASSERT_TRUE(webp);
  LONG lossless = 0;
  webp->get_Lossless(&lossless);
  EXPECT_EQ(lossless, 1);
  ComPtr<IZUZavezExport> png;
  // Index 1 is PNG in kFiveExports. Its settings are read from the same storage to show that the
  // change stayed on the WebP page.
  ASSERT_EQ(exportQuery_->GetExportObject(nullptr, 1, storage.Get(), png.Put()), S_OK);
  ComPtr<IPngExportCtrl> pngSettings;
  ASSERT_EQ(png->QueryInterface(IID_IPngExportCtrl, pngSettings.PutVoid()), S_OK);
  // Starts at 1 so that the expected 0 has to come from the getter.
  LONG interlaced = 1;
  pngSettings->get_Interlaced(&interlaced);
  EXPECT_EQ(interlaced, 0);
}

// Does not use the TwoModules fixture, since it has to register and unregister the modules itself,
// step by step.
TEST(SecondModuleUnregistered, LeavesTheFirstModulesFormatsAndCategories) {
  vxtest::TempDir registry;
  const std::string regsvr = std::string("'") + VX_REGSVR_PATH + "' ";
  ASSERT_EQ(vxtest::RunCommand(regsvr + "'" + VX_MODULE_PATH + "'"), 0);
  const std::vector<std::string> first = FreshHostView();
  // The view has four lines: import filter, export filter, importer class identifiers, exporter
  // class identifiers. The count is asserted before they are indexed.
  ASSERT_EQ(first.size(), 4u);
  EXPECT_EQ(first[0], pagetest::Narrow(kFourImports));
  EXPECT_EQ(first[1], pagetest::Narrow(kFourExports));
  // Added beside the first module, whose registration stays in place.
  ASSERT_EQ(vxtest::RunCommand(regsvr + "'" + WG_MODULE_PATH + "'"), 0);
  const std::vector<std::string> both = FreshHostView();
  ASSERT_EQ(both.size(), 4u);
  EXPECT_EQ(both[0], pagetest::Narrow(kSixImports));
  EXPECT_EQ(both[1], pagetest::Narrow(kFiveExports));
  EXPECT_NE(both[2].find(Text(CLSID_GifImageImportCreator)), std::string::npos);
  EXPECT_NE(both[3].find(Text(CLSID_WebpExport)), std::string::npos);
  // Only the second module is unregistered; the first must keep working without being registered
  // again.
  ASSERT_EQ(vxtest::RunCommand(regsvr + "-u '" + WG_MODULE_PATH + "'"), 0);
  // The categories and the first module's memberships are as before the second module came.
  EXPECT_EQ(FreshHostView(), first);
  // Neither the module's own key nor its exporter's class key may stay behind.
  EXPECT_TRUE(vxtest::DumpUnder("VxWebGif").empty());
  EXPECT_TRUE(vxtest::DumpUnder("CLSID\\" + Text(CLSID_WebpExport)).empty());
}

}  // namespace

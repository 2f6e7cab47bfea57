// ConfigureExport through the export query and the runtime's frame: what OK, Apply and Cancel
// leave in the host's storage, for one format and for all.
#include <climits>

#include "comrt/storage.h"
#include "tests/pages/page_test_support.h"

namespace {

using namespace pagetest;

// One registration serves the whole suite, while each test gets its own query object and an empty
// storage, so stream counts start from zero.
class ConfigureExport : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { registry_ = new RegisteredModule(); }
  static void TearDownTestSuite() {
    delete registry_;
    registry_ = nullptr;
  }

  void SetUp() override {
    // The class is created by its id, which needs the registration, so that is checked first. A
    // fatal failure in SetUp keeps the test body from running.
    ASSERT_TRUE(registry_->Registered());
    ASSERT_EQ(CoCreateInstance(CLSID_ImageExportQuery, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IZUZavezExportQuery, query_.PutVoid()),
              S_OK);
    ASSERT_EQ(StgCreateMemoryStorage(storage_.Put()), S_OK);
  }

  // The filter index of the format whose exporter answers iid.
  LONG IndexOf(REFIID iid) {
    // Formats are found by the interface their exporter answers, so the tests do not depend on the
    // order of the list. The probe runs past the four formats, and indexes that give no exporter
    // are skipped.
    for (LONG i = 0; i < 8; ++i) {
      ComPtr<IZUZavezExport> exporter;
      if (FAILED(query_->GetExportObject(nullptr, i, nullptr, exporter.Put()))) continue;
      ComPtr<IUnknown> settings;
      if (SUCCEEDED(exporter->QueryInterface(iid, settings.PutVoid()))) return i;
    }
    ADD_FAILURE() << "no such format";
    // The failure value must not be -1, which ConfigureExport takes as a request for all formats.
    return -100;
  }

  template <class I>
  ComPtr<I> Exporter(REFIID iid, IStorage* storage) {
    ComPtr<IZUZavezExport> exporter;
    // With a null storage there are no saved settings to load, which gives the tests an untouched
    // exporter to compare with.
    EXPECT_EQ(query_->GetExportObject(nullptr, IndexOf(iid), storage, exporter.Put()), S_OK);
    ComPtr<I> settings;
    if (exporter) {
      EXPECT_EQ(exporter->QueryInterface(iid, settings.PutVoid()), S_OK);
    }
    return settings;
  }

  static RegisteredModule* registry_;
  ComPtr<IZUZavezExportQuery> query_;
  ComPtr<IStorage> storage_;
};

RegisteredModule* ConfigureExport::registry_ = nullptr;

BYTE QualityOf(IJpegExportCtrl* jpeg) {
  BYTE quality = 0;
  EXPECT_EQ(jpeg->get_Quality(&quality), S_OK);
  return quality;
}

TEST_F(ConfigureExport, OkAfterAChangeSavesARecordThatGetExportObjectLoads) {
  const LONG jpeg = IndexOf(IID_IJpegExportCtrl);
  // If a fresh exporter already had quality 55, the last check would pass even with nothing saved.
  ASSERT_NE(QualityOf(Exporter<IJpegExportCtrl>(IID_IJpegExportCtrl, nullptr).Get()), 55);
  KeyScript keys;
  // These steps are only queued here; they run while ConfigureExport shows the frame and asks for
  // keys.
  keys.Then([] { EXPECT_NE(FrameText().find("Export Image"), std::string::npos) << FrameText(); })
      .Type(u"55")
      .Key(VK_RETURN);
  ASSERT_EQ(query_->ConfigureExport(nullptr, jpeg, storage_.Get()), S_OK);
  EXPECT_TRUE(keys.Finished());
  EXPECT_EQ(StreamNames(storage_.Get()).size(), 1u);
  EXPECT_EQ(QualityOf(Exporter<IJpegExportCtrl>(IID_IJpegExportCtrl, storage_.Get()).Get()), 55);
}

TEST_F(ConfigureExport, CancelWithoutApplyWritesNothing) {
  KeyScript keys;
  keys.Type(u"55").Key(VK_ESCAPE);
  // Cancelling also returns S_OK, so only the storage shows that nothing was saved.
  ASSERT_EQ(query_->ConfigureExport(nullptr, IndexOf(IID_IJpegExportCtrl), storage_.Get()), S_OK);
  EXPECT_TRUE(keys.Finished());
  EXPECT_TRUE(StreamNames(storage_.Get()).empty());
}

TEST_F(ConfigureExport, AllFormatsWithCancelWritesOneStreamPerFormat) {
  KeyScript keys;
  keys.Then([] {
        const std::string screen = FrameText();
        for (const char* tab : {"Targa", "Bitmap", "Jpeg", "Png"}) {
          EXPECT_NE(screen.find(tab), std::string::npos) << tab << "\n" << screen;
        }
      })
      .Key(VK_ESCAPE);
  // Index -1 opens one frame for all formats. Here Escape still leaves a stream for each of the
  // four, unlike the single-format frame.
  ASSERT_EQ(query_->ConfigureExport(nullptr, -1, storage_.Get()), S_OK);
  EXPECT_TRUE(keys.Finished());
  EXPECT_EQ(StreamNames(storage_.Get()).size(), 4u);
}

TEST_F(ConfigureExport, TheJpegPageOfTheAllFormatsFrameChangesOnlyTheJpegExporter) {
  auto freshTarga = Exporter<ITargaExportCtrl>(IID_ITargaExportCtrl, nullptr);
  auto freshPng = Exporter<IPngExportCtrl>(IID_IPngExportCtrl, nullptr);
  ASSERT_TRUE(freshTarga && freshPng);
  KeyScript keys;
  // Alt+J must bring the focus to the quality field before the digits are typed, since they go to
  // whichever control has it.
  keys.Alt(u'j')
      .Then([] { EXPECT_EQ(GetDlgCtrlID(GetFocus()), vx::IDC_QUALITY) << FrameText(); })
      .Type(u"33")
      .Key(VK_RETURN);
  ASSERT_EQ(query_->ConfigureExport(nullptr, -1, storage_.Get()), S_OK);
  EXPECT_TRUE(keys.Finished());
  EXPECT_EQ(QualityOf(Exporter<IJpegExportCtrl>(IID_IJpegExportCtrl, storage_.Get()).Get()), 33);
  auto targa = Exporter<ITargaExportCtrl>(IID_ITargaExportCtrl, storage_.Get());
  auto png = Exporter<IPngExportCtrl>(IID_IPngExportCtrl, storage_.Get());
  // Each pair starts with different values, so getters that fail and write nothing make the
  // comparison fail instead of passing as 0 == 0.
  BYTE depth = 0, freshDepth = 1;
  LONG level = 0, freshLevel = 1;
  targa->get_BitDepth(&depth);
  freshTarga->get_BitDepth(&freshDepth);
  png->get_CompressionLevel(&level);
  freshPng->get_CompressionLevel(&freshLevel);
  EXPECT_EQ(depth, freshDepth);
  EXPECT_EQ(level, freshLevel);
}

TEST_F(ConfigureExport, IndexesOutsideTheListAreRefusedBeforeAnythingShows) {
  // -1 is left out because it is valid; 4 is the first index past the four formats.
  const LONG rows[] = {-2, 4, 100, INT_MIN};
  for (LONG index : rows) {
    SCOPED_TRACE(index);
    KeyScript keys;
    // The waiting Return would be read if a frame appeared, so a count of zero keys shows that
    // none did.
    keys.Key(VK_RETURN);
    EXPECT_EQ(query_->ConfigureExport(nullptr, index, storage_.Get()), E_INVALIDARG);
    EXPECT_EQ(keys.KeysRead(), 0u);
  }
  EXPECT_TRUE(StreamNames(storage_.Get()).empty());
}

}  // namespace

namespace {

tagVXT_PNG_COLOR ColorOf(IPngExportCtrl2* png) {
  // No row below expects the automatic type, so a getter that leaves this value alone cannot pass
  // for a match.
  tagVXT_PNG_COLOR color = VXT_PNG_COLOR_AUTO;
  EXPECT_EQ(png->get_ColorType(&color), S_OK);
  return color;
}

// The PNG page's colour type goes into a second stream beside the record, and only when it
// was changed; the all-formats frame rewrites that stream once it is there.
TEST_F(ConfigureExport, ThePngColourTypeIsStoredBesideTheRecordOnlyOnceChanged) {
  const LONG png = IndexOf(IID_IPngExportCtrl2);
  struct Row {
    const char* name;
    LONG index;
    std::vector<WORD> keys;  // from the slider, which has the focus first
    size_t streams;
    tagVXT_PNG_COLOR color;
  };
  // The last row depends on the one before it: the second leaves a PNG record and a colour stream,
  // and the cancelled all-formats frame then brings the total to four records plus that colour
  // stream, 5 in all, with the palette choice kept.
  const Row rows[] = {
      {"level only", png, {VK_RIGHT, VK_RETURN}, 1, VXT_PNG_COLOR_RGBA},
      {"colour type", png, {VK_TAB, VK_TAB, VK_DOWN, VK_RETURN}, 2, VXT_PNG_COLOR_PALETTE},
      {"all formats, cancelled", -1, {VK_ESCAPE}, 5, VXT_PNG_COLOR_PALETTE},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Only single-format rows start with an empty storage; the all-formats row has to see what the
    // previous row stored.
    if (row.index >= 0) {
      ASSERT_EQ(StgCreateMemoryStorage(storage_.Put()), S_OK);
    }
    KeyScript keys;
    // Alt+P turns to the PNG page first, so Escape is pressed with that page showing.
    if (row.index < 0) keys.Alt(u'p');
    for (WORD key : row.keys) keys.Key(key);
    ASSERT_EQ(query_->ConfigureExport(nullptr, row.index, storage_.Get()), S_OK);
    EXPECT_TRUE(keys.Finished());
    EXPECT_EQ(StreamNames(storage_.Get()).size(), row.streams);
    EXPECT_EQ(ColorOf(Exporter<IPngExportCtrl2>(IID_IPngExportCtrl2, storage_.Get()).Get()),
              row.color);
  }
}

}  // namespace

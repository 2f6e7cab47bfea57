// The all-formats settings frame on a real terminal: a host runs under a private tmux server,
// a person's keys go in through tmux, and the storage file is read back afterwards.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <thread>

#include "comrt/storage.h"
#include "tests/pages/page_test_support.h"
#include "tests/support/tmux_session.h"

namespace {

using namespace pagetest;

BYTE StoredJpegQuality(const std::u16string& storagePath) {
  ComPtr<IStorage> storage;
  EXPECT_EQ(ComrtStgOpenStorageFile(storagePath.c_str(), STGM_READ, storage.Put()), S_OK);
  if (!storage) return 0;
  // The settings stream is named after the exporter's class identifier.
  const std::vector<std::string> names = StreamNames(storage.Get());
  EXPECT_EQ(names.size(), 4u);
  for (const std::string& name : names) {
    if (name.rfind("9E87E2AE-FED8-4AC5", 0) != 0) continue;
    ComPtr<IStream> stream;
    const std::u16string wide(name.begin(), name.end());
    EXPECT_EQ(storage->OpenStream(wide.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0,
                                  stream.Put()),
              S_OK);
    auto jpeg = Create<IPersistStream>(CLSID_JpegExport, IID_IPersistStream);
    if (!stream || !jpeg) return 0;
    EXPECT_EQ(jpeg->Load(stream.Get()), S_OK);
    ComPtr<IJpegExportCtrl> settings;
    EXPECT_EQ(jpeg->QueryInterface(IID_IJpegExportCtrl, settings.PutVoid()), S_OK);
    BYTE quality = 0;
    settings->get_Quality(&quality);
    return quality;
  }
  ADD_FAILURE() << "no JPEG settings stream";
  return 0;
}

// The all-formats frame of pages_frame_host in a private tmux server of the given size, over
// the registry that COMRT_REGISTRY names when it starts.
class FrameOnTerminal {
 public:
  explicit FrameOnTerminal(const vxtest::TempDir& temp)
      : tmux(temp),
        storage_((temp / "settings.stg").string()),
        result_((temp / "result.txt").string()) {}
  bool Start(int columns, int rows) const {
    const char* registry = std::getenv("COMRT_REGISTRY");
    return registry != nullptr &&
           tmux.Run("new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
                    " \"COMRT_REGISTRY='" + registry + "' '" + PAGES_FRAME_HOST + "' '" + storage_ +
                    "' '" + result_ + "'; sleep 60\"") == 0;
  }
  std::string Result() const { return vxtest::WaitForFirstLine(result_); }
  std::u16string Storage() const { return vxtest::Wide(storage_); }

  vxtest::TmuxSession tmux;

 private:
  std::string storage_;
  std::string result_;
};

// In an 80 x 24 terminal every page shows each label and each control's text whole: no
// control is cut by another or by the terminal's edge.
TEST(TerminalSettings, EveryPageShowsItsTextsWholeIn80By24) {
  if (!vxtest::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  vxtest::TempDir temp;
  RegisteredModule module;
  ASSERT_TRUE(module.Registered());
  FrameOnTerminal frame(temp);
  ASSERT_TRUE(frame.Start(80, 24));
  ASSERT_TRUE(frame.tmux.WaitFor("Export Image")) << frame.tmux.Pane();
  struct Page {
    const char* keys;  // Alt and the tab's letter
    const char* tab;
    std::vector<std::string> texts;
  };
  const Page pages[] = {
      {"M-t", "[Targa]", {"Type:", "[32 bit/pixel", "[ ] RLE"}},
      {"M-p",
       "[Png]",
       {"Compression:", "Worst", "Best", "[ ] Interlaced", "[+---", "Color type:", "[RGBA",
        "Row filter:", "[Adaptive"}},
      {"M-b", "[Bitmap]", {"Type:", "[32 bit/pixel"}},
      {"M-j",
       "[Jpeg]",
       {"Quality: [75  ]", "  %  [+", "Picture", "[x] Baseline", "[ ] Progressive", "[ ] Optimized",
        "[ ] Grayscale", "DCT Method", "(*) Accurate integer", "( ) Fast integer",
        "( ) Accurate float", "[ ] Smoothing", "-0   -"}},
  };
  for (const Page& page : pages) {
    SCOPED_TRACE(page.tab);
    ASSERT_EQ(frame.tmux.Run(std::string("send-keys ") + page.keys), 0);
    ASSERT_TRUE(frame.tmux.WaitFor(page.tab)) << frame.tmux.Pane();
    const std::string pane = frame.tmux.Pane();
    for (const std::string& text : page.texts) {
      EXPECT_NE(pane.find(text), std::string::npos) << text << "\n" << pane;
    }
    for (const char* frameText :
         {"Targa", "Png", "Bitmap", "Jpeg", "[ OK ] [ Cancel ] - Apply -"}) {
      EXPECT_NE(pane.find(frameText), std::string::npos) << frameText << "\n" << pane;
    }
  }
  std::cout << "The JPEG page in an 80 x 24 terminal:\n" << frame.tmux.Pane() << std::endl;
  ASSERT_EQ(frame.tmux.Run("send-keys M-p"), 0);
  ASSERT_TRUE(frame.tmux.WaitFor("Row filter:")) << frame.tmux.Pane();
  std::cout << "The PNG page in an 80 x 24 terminal:\n" << frame.tmux.Pane() << std::endl;
  ASSERT_EQ(frame.tmux.Run("send-keys Escape"), 0);
  EXPECT_EQ(frame.Result(), "hr=00000000") << frame.tmux.Pane();
}

TEST(TerminalSettings, KeysOnTheJpegPageReachTheStorageFile) {
  if (!vxtest::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  vxtest::TempDir temp;
  RegisteredModule module;
  ASSERT_TRUE(module.Registered());
  FrameOnTerminal frame(temp);
  const vxtest::TmuxSession& tmux = frame.tmux;
  ASSERT_TRUE(frame.Start(80, 24));
  ASSERT_TRUE(tmux.WaitFor("Export Image")) << tmux.Pane();
  ASSERT_EQ(tmux.Run("send-keys M-j"), 0);
  ASSERT_TRUE(tmux.WaitFor("DCT Method")) << tmux.Pane();
  ASSERT_EQ(tmux.Run("send-keys 4 2"), 0);
  ASSERT_TRUE(tmux.WaitFor("[ Apply ]")) << tmux.Pane();
  EXPECT_NE(tmux.Pane().find("Quality: [42  ]"), std::string::npos) << tmux.Pane();
  ASSERT_EQ(tmux.Run("send-keys Enter"), 0);
  EXPECT_EQ(frame.Result(), "hr=00000000") << tmux.Pane();
  EXPECT_EQ(StoredJpegQuality(frame.Storage()), 42);
}

// A terminal too small for the frame gets one line that says so, not a clipped frame; the
// keys still work.
TEST(TerminalSettings, ATerminalTooSmallGetsOneLine) {
  if (!vxtest::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  vxtest::TempDir temp;
  RegisteredModule module;
  ASSERT_TRUE(module.Registered());
  FrameOnTerminal frame(temp);
  ASSERT_TRUE(frame.Start(40, 12));
  ASSERT_TRUE(frame.tmux.WaitFor("Terminal too small: needs 76 x 17")) << frame.tmux.Pane();
  std::string pane = frame.tmux.Pane();
  pane.erase(pane.find_last_not_of('\n') + 1);
  EXPECT_EQ(pane, "Terminal too small: needs 76 x 17");
  ASSERT_EQ(frame.tmux.Run("send-keys Escape"), 0);
  EXPECT_EQ(frame.Result(), "hr=00000000") << frame.tmux.Pane();
}

}  // namespace

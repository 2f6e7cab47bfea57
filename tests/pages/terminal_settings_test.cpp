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

TEST(TerminalSettings, KeysOnTheJpegPageReachTheStorageFile) {
  if (!vxtest::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  vxtest::TempDir temp;
  RegisteredModule module;  // its registry lives inside temp, which it sees through the variable
  ASSERT_TRUE(module.Registered());
  const char* registry = std::getenv("COMRT_REGISTRY");
  ASSERT_NE(registry, nullptr);
  const std::string storage = (temp / "settings.stg").string();
  const std::string result = (temp / "result.txt").string();
  vxtest::TmuxSession tmux(temp);
  ASSERT_EQ(tmux.Run("new-session -d -x 100 -y 30 \"COMRT_REGISTRY='" + std::string(registry) +
                     "' '" + PAGES_FRAME_HOST + "' '" + storage + "' '" + result + "'; sleep 60\""),
            0);
  ASSERT_TRUE(tmux.WaitFor("Export Image")) << tmux.Pane();
  ASSERT_EQ(tmux.Run("send-keys M-j"), 0);
  ASSERT_TRUE(tmux.WaitFor("DCT Method")) << tmux.Pane();
  ASSERT_EQ(tmux.Run("send-keys 4 2"), 0);
  ASSERT_TRUE(tmux.WaitFor("[ Apply ]")) << tmux.Pane();
  std::string pane = tmux.Pane();
  pane.erase(pane.find_last_not_of('\n') + 1);
  std::cout << "The JPEG page after typing 42 into the quality box:\n" << pane << std::endl;
  ASSERT_EQ(tmux.Run("send-keys Enter"), 0);
  EXPECT_EQ(vxtest::WaitForFirstLine(result), "hr=00000000") << tmux.Pane();
  EXPECT_EQ(StoredJpegQuality(vxtest::Wide(storage)), 42);
}

}  // namespace

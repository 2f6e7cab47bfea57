// The command with every path it hands the runtime named by bytes that are not UTF-8: its
// registry, settings and temporaries, the modules it registers and loads, a settings file.
#include <gtest/gtest.h>

#include <cstring>

#include "comrt/com.h"
#include "comrt/com_ptr.h"
#include "comrt/storage.h"
#include "tests/tools/command_fixture.h"
#include "vximgio/vximgio.h"

namespace {

namespace fs = std::filesystem;
using vxtest::CommandRun;
using vxtest::PillowView;

// Writes, at file, a settings file whose JPEG record holds the given quality.
void WriteJpegQuality(const fs::path& file, int32_t quality) {
  comrt::ComPtr<IStorage> storage;
  const std::u16string name = vxtest::Wide(file);
  ASSERT_EQ(ComrtStgCreateStorageFile(name.c_str(), STGM_READWRITE, storage.Put()), S_OK);
  OLECHAR text[64];
  StringFromGUID2(CLSID_JpegExport, text, 64);
  comrt::ComPtr<IStream> stream;
  const std::u16string streamName(text + 1, 30);
  ASSERT_EQ(
      storage->CreateStream(streamName.c_str(), STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0,
                            0, stream.Put()),
      S_OK);
  // Marker, quality, then baseline on and the other fields 0: little-endian, no gaps.
  uint8_t record[32] = {};
  std::memcpy(record, &CLSID_JpegExport, 16);
  for (int i = 0; i < 4; ++i) record[16 + i] = static_cast<uint8_t>(quality >> (8 * i));
  record[20] = 1;
  ASSERT_EQ(stream->Write(record, sizeof record, nullptr), S_OK);
  ASSERT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
}

class Names : public vxtest::CommandTest {};

TEST_F(Names, RegistrySettingsAndModulesInFoldersNamedByAnyBytes) {
  const struct {
    const char* what;
    std::string byte;
    std::string shown;  // how the command's text shows it
  } rows[] = {{"0xFF", "\xFF", "\\xFF"}, {"0xE9, as Latin-1 writes it", "\xE9", "\\xE9"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // The registry, the default settings and the temporaries all lie under work.
    const fs::path work = dir / ("work" + row.byte);
    const fs::path lib = work / ("pr" + row.byte + "fix") / "lib";
    fs::create_directories(lib);
    fs::copy_file(dir / "rgb.png", work / "rgb.png");
    fs::copy_file(VX_MODULE_PATH, lib / "libvximgio.so");
    fs::copy_file(fs::path(VX_MODULE_PATH).parent_path() / "libvximgio-webgif.so",
                  lib / "libvximgio-webgif.so");
    vxtest::RunOptions options;
    options.module =
        (lib / "libvximgio.so").string() + ":" + (lib / "libvximgio-webgif.so").string();
    const auto run = [&](const std::vector<std::string>& args) {
      return vxtest::RunVximgio(work, args, options);
    };

    CommandRun r = run({"convert", "rgb.png", "-o", "out.webp"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(PillowView(work / "out.webp"), "RGB 32x32");
    EXPECT_TRUE(fs::is_regular_file(work / "registry.db"));
    r = run({"--version"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("pr" + row.shown + "fix/lib/libvximgio.so"), std::string::npos) << r.out;

    // A settings file made elsewhere and moved into such a folder.
    const fs::path settings = work / ("set" + row.byte) / "s.db";
    fs::create_directories(settings.parent_path());
    WriteJpegQuality(dir / "made.db", 40);
    fs::rename(dir / "made.db", settings);
    const std::string settingsArg = ("set" + row.byte) + "/s.db";
    r = run({"settings", "--settings", settingsArg});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("jpg   quality=40 "), std::string::npos) << r.out;
    r = run({"convert", "rgb.png", "-o", "q40.jpg", "--settings", settingsArg});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(PillowView(work / "q40.jpg"), "RGB 32x32");
    r = run({"settings", "--reset", "jpg", "--settings", settingsArg});
    EXPECT_EQ(r.status, 0) << r.err;
    r = run({"settings", "--settings", settingsArg});
    EXPECT_NE(r.out.find("jpg   quality=75 "), std::string::npos) << r.out;
  }
}

}  // namespace

// The command with a damaged registry or settings file, and with both on media that cannot be
// written: one line that names the file and the way out, repair that keeps the damaged file,
// and reads that go on where nothing can be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "comrt/com_ptr.h"
#include "comrt/storage.h"
#include "tests/support/read_only_media.h"
#include "tests/support/test_support.h"
#include "tests/tools/files/tiny_bitmap.h"

namespace {

namespace fs = std::filesystem;

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// The stream in which JpegExport keeps its settings.
constexpr char16_t kJpegStream[] = u"9E87E2AE-FED8-4AC5-A989-922E36";

class CommandFiles : public ::testing::Test {
 public:
  void SetUp() override {
    vxtest::WriteFileBytes(Image(), filestest::kTinyBitmap);
    ASSERT_EQ(Run("register").status, 0);
  }

  // The command with the test's registry and settings folder; errors go outside the folder,
  // which may be mounted read-only.
  Result Run(const std::string& args) const {
    Result r;
    const fs::path err = scratch_ / "stderr.txt";
    r.status = vxtest::RunCommand("XDG_CONFIG_HOME='" + (dir_ / "config").string() +
                                      "' " VXIMGIO_COMMAND " " + args + " 2>'" + err.string() + "'",
                                  &r.out);
    std::ifstream in(err);
    r.err.assign(std::istreambuf_iterator<char>(in), {});
    return r;
  }
  // A settings file with the JPEG record and count - 1 other streams of 3000 bytes each.
  void MakeSettingsFile(int count) const {
    fs::create_directories(Settings().parent_path());
    comrt::ComPtr<IStorage> storage;
    ASSERT_EQ(ComrtStgCreateStorageFile(vxtest::Wide(Settings()).c_str(),
                                        STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE,
                                        storage.Put()),
              S_OK);
    for (int i = 0; i < count; ++i) {
      const std::u16string name = i == 0 ? kJpegStream : vxtest::Wide("filler" + std::to_string(i));
      comrt::ComPtr<IStream> stream;
      ASSERT_EQ(storage->CreateStream(name.c_str(), STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE,
                                      0, 0, stream.Put()),
                S_OK);
      const std::string bytes(3000, 'x');
      ASSERT_EQ(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr), S_OK);
    }
  }
  fs::path Registry() const { return dir_ / "registry.db"; }
  fs::path Settings() const { return dir_ / "config" / "vximgio" / "settings.db"; }
  fs::path Image() const { return scratch_ / "tiny.bmp"; }

  // The files beside path that it was set aside as.
  static std::vector<fs::path> SetAside(const fs::path& path) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(path.parent_path())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(path.filename().string() + ".damaged-") && !name.ends_with("-wal") &&
          !name.ends_with("-shm")) {
        found.push_back(entry.path());
      }
    }
    return found;
  }

  vxtest::TempDir scratch_;  // made first: dir_ names the registry
  vxtest::TempDir dir_;
};

// The second half of a file zeroed: its structure is broken.
std::vector<uint8_t> Damage(const fs::path& file) {
  std::vector<uint8_t> bytes = vxtest::ReadFileBytes(file);
  std::fill(bytes.begin() + bytes.size() / 2, bytes.end(), 0);
  vxtest::WriteFileBytes(file, bytes);
  return bytes;
}

TEST_F(CommandFiles, ADamagedRegistryIsNamedOnceAndRepairedKeepingIt) {
  const std::vector<uint8_t> damaged = Damage(Registry());
  const std::string image = Image().string();
  const std::vector<std::string> commands = {
      "formats",  "info " + image, "convert " + image + " -o " + image + ".png",
      "settings", "register",      "unregister"};
  for (const std::string& args : commands) {
    SCOPED_TRACE(args);
    const Result r = Run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vximgio: the component registry " + Registry().string() +
                         " is damaged; `vximgio register --repair` moves it aside and registers "
                         "the modules again\n");
  }
  const Result repaired = Run("register --repair");
  EXPECT_EQ(repaired.status, 0) << repaired.err;
  const std::vector<fs::path> aside = SetAside(Registry());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(vxtest::ReadFileBytes(aside[0]), damaged);
  EXPECT_NE(repaired.out.find("moved the damaged registry to " + aside[0].string() + "\n"),
            std::string::npos)
      << repaired.out;
  EXPECT_NE(repaired.out.find("named no other module"), std::string::npos) << repaired.out;
  const Result info = Run("info " + image);
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_EQ(info.err, "");
}

TEST_F(CommandFiles, ADamagedSettingsFileIsNamedAndReset) {
  // The JPEG record first, then enough else that damage to the second half spares it.
  MakeSettingsFile(20);
  const std::vector<uint8_t> damaged = Damage(Settings());
  const Result shown = Run("settings");
  EXPECT_EQ(shown.status, 1);
  EXPECT_EQ(shown.err, "vximgio: the settings file " + Settings().string() +
                           " is damaged; `vximgio settings --reset` moves it aside and starts "
                           "again from the defaults\n");
  const Result reset = Run("settings --reset");
  EXPECT_EQ(reset.status, 0) << reset.err;
  EXPECT_NE(reset.out.find("held settings for: jpg;"), std::string::npos) << reset.out;
  const std::vector<fs::path> aside = SetAside(Settings());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(vxtest::ReadFileBytes(aside[0]), damaged);
  const Result again = Run("settings");
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find("jpg   quality=75"), std::string::npos) << again.out;

  // A sound file only loses its records.
  MakeSettingsFile(1);
  EXPECT_EQ(Run("settings --reset").status, 0);
  EXPECT_EQ(SetAside(Settings()).size(), 1u);
  comrt::ComPtr<IStorage> storage;
  ASSERT_EQ(ComrtStgOpenStorageFile(vxtest::Wide(Settings()).c_str(), STGM_READ, storage.Put()),
            S_OK);
  comrt::ComPtr<IStream> stream;
  EXPECT_EQ(
      storage->OpenStream(kJpegStream, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Put()),
      STG_E_FILENOTFOUND);
}

// Every read a user makes works on a registry and settings file that cannot be written, and
// nothing tries to register (or says a word about the registry); what needs a write says that
// the registry is read-only. 0 when
// all is so, otherwise the bits of the commands that were not.
int UseUnwritableFiles(const CommandFiles& test, const std::string& image,
                       const std::string& output) {
  int wrong = 0;
  int bit = 1;
  const std::vector<std::string> reads = {"formats", "info " + image,
                                          "convert " + image + " -o " + output, "settings"};
  for (const std::string& args : reads) {
    const Result r = test.Run(args);
    if (r.status != 0 || r.err.find("regist") != std::string::npos) wrong |= bit;
    bit <<= 1;
  }
  for (const char* args : {"register", "unregister"}) {
    const Result r = test.Run(args);
    if (r.status != 1 || r.err.find(" is read-only\n") == std::string::npos) wrong |= bit;
    bit <<= 1;
  }
  return wrong;
}

TEST_F(CommandFiles, ReadsGoOnWhereNothingCanBeWritten) {
  MakeSettingsFile(0);
  const std::string image = Image().string();
  const int mounted = vxtest::RunWithReadOnlyFolder(
      dir_.path(), [this, &image] { return UseUnwritableFiles(*this, image, image + ".1.png"); });
  if (mounted == vxtest::kNoReadOnlyMount) {
    std::printf("read-only mount skipped: %s\n", vxtest::kNoReadOnlyMountReason);
  } else {
    EXPECT_EQ(mounted, 0) << "read-only mount";
  }
  vxtest::ImmutableFile registry(Registry());
  vxtest::ImmutableFile settings(Settings());
  if (!registry.Held() || !settings.Held()) GTEST_SKIP() << vxtest::ImmutableFile::kUnavailable;
  EXPECT_EQ(UseUnwritableFiles(*this, image, image + ".2.png"), 0) << "immutable files";
}

}  // namespace

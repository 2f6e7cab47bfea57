// A registry file that SQLite finds damaged is named as such by every call, and can be set
// aside, keeping its bytes, with the list of the modules that can still be read from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "comrt/alloc.h"
#include "comrt/registry.h"
#include "tests/runtime/registry/registry_test_util.h"
#include "tests/support/test_support.h"

using namespace regtest;

namespace {

namespace fs = std::filesystem;

constexpr int kModules = 40;
constexpr size_t kPage = 4096;

// Every other module lies in a folder whose name is not UTF-8 (0xE9 as Latin-1 writes it).
std::string ModuleFile(int n) {
  return (n % 2 == 0 ? "/opt/modules/lib" : "/opt/m\xE9modules/lib") + std::to_string(n) + ".so";
}
bool IsNotUtf8(const std::string& file) { return file.find('\xE9') != std::string::npos; }

std::vector<std::string> Listed(const char* list) {
  std::vector<std::string> items;
  for (const char* p = list; p != nullptr && *p != 0; p += std::strlen(p) + 1) items.push_back(p);
  return items;
}

class DamagedRegistry : public ::testing::Test {
 protected:
  // Forty classes, each naming its module and carrying a long value, so that the rows spread
  // over many pages and a damaged one leaves others readable.
  void SetUp() override {
    comrt::RegistryBatch batch;
    for (int n = 0; n < kModules; ++n) {
      const std::u16string key = u"CLSID\\{" + vxtest::Wide(std::to_string(1000 + n)) + u"}";
      ASSERT_EQ(WriteKey(key, std::u16string(300, u'x')), ERROR_SUCCESS);
      ASSERT_EQ(WriteKey(key + u"\\InprocServer32", vxtest::Wide(ModuleFile(n))), ERROR_SUCCESS);
    }
    ASSERT_EQ(batch.Commit(), ERROR_SUCCESS);
    CloseIdleConnectionsByForking();
    good_ = vxtest::ReadFileBytes(File());
    ASSERT_GT(good_.size(), 8 * kPage);
  }
  fs::path File() const { return dir_ / "registry.db"; }

  vxtest::TempDir dir_;
  std::vector<uint8_t> good_;
};

TEST_F(DamagedRegistry, IsNamedByEveryCallAndSetAsideWithWhatCanStillBeRead) {
  struct Row {
    const char* damage;
    std::function<void(std::vector<uint8_t>&)> apply;
    bool someModulesRead;  // the damage leaves rows before it readable
  };
  const Row rows[] = {
      {"truncated", [](std::vector<uint8_t>& b) { b.resize(b.size() / 2 + 100); }, true},
      {"bit flips in page headers",
       [](std::vector<uint8_t>& b) {
         for (size_t page = b.size() / kPage * 2 / 3; page < b.size() / kPage; ++page) {
           b[page * kPage + 3] ^= 0x41;
           b[page * kPage + 5] ^= 0x10;
         }
       },
       true},
      {"a zeroed page",
       [](std::vector<uint8_t>& b) {
         const size_t page = b.size() / kPage / 2;
         std::fill(b.begin() + page * kPage, b.begin() + (page + 1) * kPage, 0);
       },
       true},
      {"garbage",
       [](std::vector<uint8_t>& b) {
         std::mt19937 random(7);
         for (uint8_t& byte : b) byte = static_cast<uint8_t>(random());
       },
       false},
  };
  const std::set<std::string> all = [] {
    std::set<std::string> files;
    for (int n = 0; n < kModules; ++n) files.insert(ModuleFile(n));
    return files;
  }();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.damage);
    std::vector<uint8_t> damaged = good_;
    row.apply(damaged);
    vxtest::WriteFileBytes(File(), damaged);

    EXPECT_EQ(ComrtRegistryCheck(), ERROR_BADDB);
    HKEY key = nullptr;
    EXPECT_EQ(OpenKey(HKEY_CLASSES_ROOT, u"CLSID", &key), ERROR_BADDB);
    EXPECT_EQ(WriteKey(u"New", u"x"), ERROR_BADDB);
    EXPECT_EQ(ComrtRegistryBeginBatch(), ERROR_BADDB);

    comrt::TaskMem<char> moved;
    comrt::TaskMem<char> servers;
    ASSERT_EQ(ComrtRegistrySetAsideDamaged(moved.Put(), servers.Put()), ERROR_SUCCESS);
    ASSERT_NE(moved.Get(), nullptr);
    const std::string name = fs::path(moved.Get()).filename().string();
    EXPECT_TRUE(name.starts_with("registry.db.damaged-")) << name;
    EXPECT_EQ(name.size(), std::string("registry.db.damaged-YYYYmmdd-HHMMSS").size()) << name;
    EXPECT_EQ(vxtest::ReadFileBytes(moved.Get()), damaged) << "set aside as it was";
    const std::vector<std::string> listed = Listed(servers.Get());
    for (const std::string& file : listed) EXPECT_EQ(all.count(file), 1u) << file;
    EXPECT_EQ(!listed.empty(), row.someModulesRead) << listed.size() << " listed";
    EXPECT_EQ(std::any_of(listed.begin(), listed.end(), IsNotUtf8), row.someModulesRead);
    EXPECT_LT(listed.size(), all.size());

    // A fresh registry takes the old one's place.
    EXPECT_EQ(ComrtRegistryCheck(), ERROR_SUCCESS);
    EXPECT_EQ(WriteKey(u"New", u"x"), ERROR_SUCCESS);
    EXPECT_EQ(ReadKey(u"New"), u"x");
    CloseIdleConnectionsByForking();
    fs::remove(moved.Get());
  }
}

// Every call says the file is damaged, until the file is put right: a repair by another
// program is seen at the next call.
TEST_F(DamagedRegistry, IsSoundAgainOnceTheFileIsPutRight) {
  vxtest::WriteFileBytes(File(), {good_.begin(), good_.begin() + good_.size() / 2});
  for (int call = 0; call < 3; ++call) EXPECT_EQ(ComrtRegistryCheck(), ERROR_BADDB);
  EXPECT_EQ(WriteKey(u"New", u"x"), ERROR_BADDB);
  vxtest::WriteFileBytes(File(), good_);
  EXPECT_EQ(ComrtRegistryCheck(), ERROR_SUCCESS);
  EXPECT_EQ(ReadKey(u"CLSID\\{1039}\\InprocServer32"), vxtest::Wide(ModuleFile(39)));
}

TEST_F(DamagedRegistry, ASoundFileStaysWhereItIs) {
  comrt::TaskMem<char> moved;
  comrt::TaskMem<char> servers;
  EXPECT_EQ(ComrtRegistryCheck(), ERROR_SUCCESS);
  EXPECT_EQ(ComrtRegistrySetAsideDamaged(moved.Put(), servers.Put()), ERROR_SUCCESS);
  EXPECT_EQ(moved.Get(), nullptr);
  EXPECT_EQ(servers.Get(), nullptr);
  EXPECT_EQ(ReadKey(u"CLSID\\{1000}\\InprocServer32"), vxtest::Wide(ModuleFile(0)));
  {
    comrt::RegistryBatch batch;
    EXPECT_EQ(ComrtRegistrySetAsideDamaged(moved.Put(), servers.Put()), ERROR_BUSY);
  }
  comrt::TaskMem<char> file(ComrtRegistryFile());
  EXPECT_EQ(std::string(file.Get()), File().string());
}

}  // namespace

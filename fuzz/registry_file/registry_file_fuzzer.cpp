// A registry file whose bytes are the input: checked, read the way the categories manager reads
// it, written to, and, when SQLite finds it damaged, set aside with its modules listed. Every
// step must end in a result code, never a crash or a hang. Nothing is loaded from the modules
// the file names.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "comrt/alloc.h"
#include "comrt/com.h"
#include "comrt/comcat.h"
#include "comrt/registry.h"
#include "fuzz/support/private_registry.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMaxKeysVisited = 300;

void Walk(HKEY key, int depth, int* visited) {
  for (DWORD index = 0;; ++index) {
    char16_t name[256];
    BYTE data[64];
    DWORD length = 256;
    DWORD size = sizeof data;
    if (RegEnumValueW(key, index, name, &length, nullptr, nullptr, data, &size) ==
        ERROR_NO_MORE_ITEMS) {
      break;
    }
    if (index > kMaxKeysVisited) break;
  }
  for (DWORD index = 0; depth < 8 && *visited < kMaxKeysVisited; ++index) {
    char16_t name[256];
    DWORD length = 256;
    if (RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    HKEY child = nullptr;
    if (RegOpenKeyExW(key, name, 0, KEY_READ, &child) != ERROR_SUCCESS) continue;
    ++*visited;
    Walk(child, depth + 1, visited);
    RegCloseKey(child);
  }
}

void ReadCategories() {
  ICatInformation* info = nullptr;
  if (FAILED(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, 0x17, IID_ICatInformation,
                              reinterpret_cast<void**>(&info)))) {
    std::abort();
  }
  IEnumGUID* all = nullptr;
  if (SUCCEEDED(info->EnumClassesOfCategories(static_cast<ULONG>(-1), nullptr,
                                              static_cast<ULONG>(-1), nullptr, &all))) {
    GUID guid{};
    for (int i = 0; i < kMaxKeysVisited && all->Next(1, &guid, nullptr) == S_OK; ++i) {
    }
    all->Release();
  }
  info->Release();
}

void Remove(const std::string& file) {
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(file + suffix, ec);
}

}  // namespace

// The registry keeps a connection per file until the file is gone; what SQLite still holds at
// exit is not this target's to find.
extern "C" const char* __lsan_default_suppressions() { return "leak:libsqlite3.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxfuzz::UsePrivateRegistry("registry-file");
  // A new name for every input: the runtime lets a connection go once its file is gone.
  static unsigned long round = 0;
  const std::string file =
      vxfuzz::PrivateRegistryDir() + "/registry-" + std::to_string(++round) + ".db";
  if (std::FILE* out = std::fopen(file.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, out);
    std::fclose(out);
  }
  setenv("COMRT_REGISTRY", file.c_str(), 1);
  const LSTATUS state = ComrtRegistryCheck();
  {
    const comrt::RegistrySnapshot snapshot;
    int visited = 0;
    Walk(HKEY_CLASSES_ROOT, 0, &visited);
  }
  ReadCategories();
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, u"Fuzz\\Written", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &key, nullptr) == ERROR_SUCCESS) {
    if (state == ERROR_BADDB) std::abort();  // nothing is written into a damaged file
    RegSetValueExW(key, nullptr, 0, REG_SZ, data, static_cast<DWORD>(size < 64 ? size & ~1u : 64));
    RegCloseKey(key);
  }
  comrt::TaskMem<char> moved;
  comrt::TaskMem<char> servers;
  if (ComrtRegistrySetAsideDamaged(moved.Put(), servers.Put()) == ERROR_SUCCESS &&
      moved.Get() != nullptr) {
    for (const char* p = servers.Get(); *p != 0; p += std::strlen(p) + 1) {
      if (std::strlen(p) == 0) std::abort();
    }
    Remove(moved.Get());
  }
  Remove(file);
  return 0;
}

// Resource lookup through a module's exported lookup function, and module identity by
// address (dladdr), so that a module can name itself whatever path loaded it.
#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "comrt/alloc.h"
#include "comrt/resources.h"
#include "runtime/base/text_convert.h"

namespace {

ComrtResourceLookup LookupOf(HINSTANCE module) {
  void* symbol = dlsym(reinterpret_cast<void*>(module), COMRT_RESOURCE_LOOKUP);
  return reinterpret_cast<ComrtResourceLookup>(symbol);
}

// The file mapped at base, from /proc/self/maps; empty when not found.
std::string MappedFileOf(const void* base) {
  std::FILE* maps = std::fopen("/proc/self/maps", "re");
  if (maps == nullptr) return {};
  const auto wanted = reinterpret_cast<uintptr_t>(base);
  std::string found;
  char line[PATH_MAX + 128];
  while (found.empty() && std::fgets(line, sizeof line, maps) != nullptr) {
    unsigned long start = 0, end = 0, offset = 0;
    int pathAt = 0;
    if (std::sscanf(line, "%lx-%lx %*s %lx %*s %*s %n", &start, &end, &offset, &pathAt) < 3)
      continue;
    if (wanted < start || wanted >= end || pathAt <= 0 || line[pathAt] != '/') continue;
    found = line + pathAt;
    while (!found.empty() && (found.back() == '\n' || found.back() == ' ')) found.pop_back();
    if (found.size() > 10 && found.ends_with(" (deleted)")) found.clear();
  }
  std::fclose(maps);
  return found;
}

}  // namespace

COMRT_API HRESULT ComrtFindResource(HINSTANCE module, const char* type, UINT id, const BYTE** data,
                                    DWORD* size) {
  if (data == nullptr || size == nullptr) return E_POINTER;
  *data = nullptr;
  *size = 0;
  if (module == nullptr || type == nullptr) return E_INVALIDARG;
  const ComrtResourceLookup lookup = LookupOf(module);
  if (lookup == nullptr) return TYPE_E_ELEMENTNOTFOUND;
  DWORD found = 0;
  const BYTE* bytes = lookup(type, id, &found);
  if (bytes == nullptr) return TYPE_E_ELEMENTNOTFOUND;
  *data = bytes;
  *size = found;
  return S_OK;
}

COMRT_API INT LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, INT size) {
  const BYTE* data = nullptr;
  DWORD bytes = 0;
  if (FAILED(ComrtFindResource(module, RT_STRING, id, &data, &bytes))) return 0;
  const auto text =
      comrt::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), bytes));
  if (!text) return 0;
  if (size == 0) return static_cast<INT>(text->size());
  if (buffer == nullptr || size < 0) return 0;
  const size_t n = std::min(text->size(), static_cast<size_t>(size) - 1);
  std::memcpy(buffer, text->data(), n * sizeof(char16_t));
  buffer[n] = 0;
  return static_cast<INT>(n);
}

COMRT_API char* ComrtModulePathOf(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return nullptr;
  // The loader keeps the name it was given, which may be relative to a former working
  // directory; the kernel's mapping names the file itself.
  std::string path = MappedFileOf(info.dli_fbase);
  char resolved[PATH_MAX];
  if (realpath(path.empty() ? info.dli_fname : path.c_str(), resolved) == nullptr) return nullptr;
  const size_t n = std::strlen(resolved) + 1;
  auto* out = static_cast<char*>(CoTaskMemAlloc(n));
  if (out != nullptr) std::memcpy(out, resolved, n);
  return out;
}

COMRT_API HINSTANCE ComrtModuleHandleOf(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return nullptr;
  void* handle = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return nullptr;
  // RTLD_NOLOAD took a reference; the module stays loaded by its loader.
  dlclose(handle);
  return reinterpret_cast<HINSTANCE>(handle);
}

COMRT_API char* ComrtModuleFileName(HINSTANCE module) {
  if (module == nullptr) return nullptr;
  link_map* map = nullptr;
  if (dlinfo(reinterpret_cast<void*>(module), RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
    return nullptr;
  }
  // The module's dynamic section lies inside its own mapping.
  return ComrtModulePathOf(map->l_ld);
}

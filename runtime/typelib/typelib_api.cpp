// LoadTypeLib, RegisterTypeLib and UnRegisterTypeLib.
#include <dlfcn.h>

#include <fstream>
#include <iterator>
#include <string>

#include "comrt/alloc.h"
#include "comrt/bstr.h"
#include "comrt/com_ptr.h"
#include "comrt/resources.h"
#include "comrt/typelib.h"
#include "runtime/base/text_convert.h"
#include "runtime/registrar/registry_writer.h"
#include "runtime/typelib/type_library.h"

namespace {

constexpr UINT kTypeLibResource = 1;
// The most FileText accepts: 1048576 bytes pass, one more makes it fail.
constexpr size_t kMaxDescription = 1 << 20;

// Loads the module just long enough to copy its type library resource; nullopt when it cannot be
// loaded or has no such resource.
std::optional<std::string> ModuleResourceText(const std::string& path) {
  void* module = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (module == nullptr) return std::nullopt;
  const BYTE* data = nullptr;
  DWORD size = 0;
  std::optional<std::string> text;
  if (SUCCEEDED(ComrtFindResource(reinterpret_cast<HINSTANCE>(module), RT_TYPELIB, kTypeLibResource,
                                  &data, &size))) {
    // Copied before dlclose, since data may point into the module's mapping.
    text = std::string(reinterpret_cast<const char*>(data), size);
  }
  dlclose(module);
  return text;
}

std::optional<std::string> FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text;
  char buffer[4096];
  // The last, partial block sets the stream's fail state but still has bytes in gcount. A
  // 5000-byte file comes as 4096 and then 904.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<size_t>(in.gcount()));
    if (text.size() > kMaxDescription) return std::nullopt;
  }
  return text;
}

// Starts with the ELF magic: a module, never a description.
bool IsModuleFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char magic[4] = {};
  // A file shorter than four bytes fails the read and counts as text. The literal is split because
  // E is a hex digit and would otherwise be taken into the \x7f escape.
  return in.read(magic, 4) && std::string_view(magic, 4) ==
                                  "\x7f"
                                  "ELF";
}

// The path with its extension replaced by ".tlb" (added when it has none).
std::string TlbBeside(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  std::string out = path;
  // Only a dot after the last slash starts an extension: lib/foo.so becomes lib/foo.tlb, while
  // a.b/foo becomes a.b/foo.tlb.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) out.resize(dot);
  return out + ".tlb";
}

std::u16string GuidText(REFGUID guid) {
  // 38 characters of braces, digits and hyphens, plus the terminator.
  char16_t text[39];
  StringFromGUID2(guid, text, 39);
  return text;
}

std::u16string HexText(unsigned value) {
  static constexpr char16_t kDigits[] = u"0123456789abcdef";
  std::u16string out;
  // Digits are put in front, lowest first, and the loop runs at least once, so 0 gives "0" and 26
  // gives "1a".
  do {
    out.insert(out.begin(), kDigits[value % 16]);
    value /= 16;
  } while (value != 0);
  return out;
}

// Both parts are hexadecimal, so version 1.10 becomes "1.a". Registering and unregistering must
// build the key the same way.
std::u16string VersionText(WORD major, WORD minor) {
  return HexText(major) + u"." + HexText(minor);
}

std::u16string DirectoryOf(std::u16string_view path) {
  const size_t slash = path.find_last_of(u'/');
  if (slash == std::u16string_view::npos) return {};
  // A slash at the start is kept, so "/a.tlb" gives "/" and "/usr/a.tlb" gives "/usr".
  return std::u16string(path.substr(0, slash == 0 ? 1 : slash));
}

}  // namespace

// Finds the description text, parses it, wraps it in a library object and registers it if asked.
// *lib is set only on success.
COMRT_API HRESULT LoadTypeLibEx(LPCOLESTR file, REGKIND kind, ITypeLib** lib) {
  if (lib == nullptr) return E_POINTER;
  *lib = nullptr;
  if (file == nullptr) return E_INVALIDARG;
  try {
    const auto path = comrt::FileNameFromUtf16(file);
    if (!path || path->empty()) return TYPE_E_CANTLOADLIBRARY;
    // A module carries the text as a resource; any other file is taken to be the text itself.
    auto text = IsModuleFile(*path) ? ModuleResourceText(*path) : FileText(*path);
    if (!text) {
      const std::string tlb = TlbBeside(*path);
      // When the first source yields nothing, a .tlb file beside it is tried, unless that is the
      // file just read.
      if (tlb != *path) text = FileText(tlb);
    }
    if (!text) return TYPE_E_CANTLOADLIBRARY;
    auto model = comrt::ParseTypeLibrary(*text);
    if (!model) return TYPE_E_INVDATAREAD;
    ITypeLib* loaded =
        comrt::CreateTypeLib(std::make_shared<const comrt::TlLibrary>(std::move(*model)));
    if (loaded == nullptr) return E_OUTOFMEMORY;
    // Other kinds, REGKIND_DEFAULT included, load without touching the registry.
    if (kind == REGKIND_REGISTER) {
      const HRESULT hr = RegisterTypeLib(loaded, file, nullptr);
      if (FAILED(hr)) {
        // The caller gets no object when registration fails, so the only reference is dropped
        // here.
        loaded->Release();
        return hr;
      }
    }
    *lib = loaded;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

COMRT_API HRESULT LoadTypeLib(LPCOLESTR file, ITypeLib** lib) {
  return LoadTypeLibEx(file, REGKIND_NONE, lib);
}

// Writes the version key's title, then the path, flags and help directory below it. It stops at
// the first failure and leaves what was already written.
COMRT_API HRESULT RegisterTypeLib(ITypeLib* lib, LPCOLESTR fullPath, LPCOLESTR helpDir) {
  if (lib == nullptr || fullPath == nullptr) return E_INVALIDARG;
  try {
    TLIBATTR* attr = nullptr;
    HRESULT hr = lib->GetLibAttr(&attr);
    if (FAILED(hr)) return hr;
    // Copied so that the attributes can be released at once, before the string work below, which
    // may throw.
    const TLIBATTR copy = *attr;
    lib->ReleaseTLibAttr(attr);
    comrt::Bstr help;
    comrt::Bstr name;
    lib->GetDocumentation(-1, name.Put(), help.Put(), nullptr, nullptr);
    const std::u16string base = u"TypeLib\\" + GuidText(copy.guid) + u"\\" +
                                VersionText(copy.wMajorVerNum, copy.wMinorVerNum);
    // The help string is the title shown for the library; its name stands in when there is none.
    const std::u16string title(help.Length() != 0 ? help.View() : name.View());
    const std::u16string platform = copy.syskind == SYS_WIN64 ? u"win64" : u"win32";
    LONG rc = comrt::SetStringValue(HKEY_CLASSES_ROOT, base, u"", title);
    if (rc == ERROR_SUCCESS)
      rc = comrt::SetStringValue(
          HKEY_CLASSES_ROOT, base + u"\\" + HexText(copy.lcid) + u"\\" + platform, u"", fullPath);
    if (rc == ERROR_SUCCESS)
      rc =
          comrt::SetStringValue(HKEY_CLASSES_ROOT, base + u"\\FLAGS", u"", HexText(copy.wLibFlags));
    if (rc == ERROR_SUCCESS) {
      // Without a help directory, the folder of fullPath is recorded.
      rc = comrt::SetStringValue(
          HKEY_CLASSES_ROOT, base + u"\\HELPDIR", u"",
          helpDir != nullptr ? std::u16string(helpDir) : DirectoryOf(fullPath));
    }
    return rc == ERROR_SUCCESS ? S_OK : comrt::RegistryResult(rc);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

COMRT_API HRESULT RegisterTypeLibForUser(ITypeLib* lib, OLECHAR* fullPath, OLECHAR* helpDir) {
  // One classes root serves every user here.
  return RegisterTypeLib(lib, fullPath, helpDir);
}

// Removes the whole version key, whatever locales and platforms it holds; the last two arguments
// are ignored.
COMRT_API HRESULT UnRegisterTypeLib(REFGUID libid, WORD major, WORD minor, LCID, SYSKIND) {
  try {
    const std::u16string libKey = u"TypeLib\\" + GuidText(libid);
    comrt::RegKey version;
    // Opened only to learn whether this version is registered, so that a missing one gets its own
    // error code.
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, (libKey + u"\\" + VersionText(major, minor)).c_str(), 0,
                      KEY_READ, version.Put()) != ERROR_SUCCESS) {
      return TYPE_E_LIBNOTREGISTERED;
    }
    LONG rc = comrt::DeleteKeyTree(HKEY_CLASSES_ROOT, libKey + u"\\" + VersionText(major, minor));
    if (rc != ERROR_SUCCESS) return comrt::RegistryResult(rc);
    comrt::RegKey library;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, libKey.c_str(), 0, KEY_READ, library.Put()) ==
            ERROR_SUCCESS &&
        !comrt::KeyHasContent(library.Get())) {
      rc = RegDeleteKeyW(HKEY_CLASSES_ROOT, libKey.c_str());
    }
    // A library key that has vanished in the meantime is the result wanted, so it counts as
    // success.
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? S_OK : comrt::RegistryResult(rc);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

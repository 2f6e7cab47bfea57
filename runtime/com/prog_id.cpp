// Programmatic identifiers: ProgID\CLSID names the class; a version-independent name
// without one follows ProgID\CurVer to its current versioned name.
#include "comrt/alloc.h"
#include "comrt/com.h"
#include "runtime/com/com_text.h"
#include "runtime/com/reg_key.h"

namespace {
// Bounds a CurVer chain, which a damaged registry could make circular.
constexpr int kMaxCurVerSteps = 8;

std::optional<std::u16string> ReadDefault(const std::u16string& path) {
  comrt::com::RegKey key;
  if (key.Open(HKEY_CLASSES_ROOT, path) != ERROR_SUCCESS) return std::nullopt;
  return key.ReadString(nullptr);
}

bool IsKeyName(const std::u16string& name) {
  return !name.empty() && name.find(u'\\') == std::u16string::npos;
}
}  // namespace

COMRT_API HRESULT CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid) {
  if (progId == nullptr || clsid == nullptr) return E_INVALIDARG;
  *clsid = CLSID_NULL;
  const comrt::RegistrySnapshot snapshot;  // the whole CurVer chain from one registration
  std::u16string name(progId);
  for (int step = 0; step <= kMaxCurVerSteps && IsKeyName(name); ++step) {
    if (const auto text = ReadDefault(name + u"\\CLSID")) {
      const std::optional<GUID> parsed = comrt::com::ParseGuid(*text);
      if (!parsed) return CO_E_CLASSSTRING;
      *clsid = *parsed;
      return S_OK;
    }
    const auto current = ReadDefault(name + u"\\CurVer");
    if (!current || *current == name) break;
    name = *current;
  }
  return CO_E_CLASSSTRING;
}

COMRT_API HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId) {
  if (progId == nullptr) return E_INVALIDARG;
  *progId = nullptr;
  const comrt::RegistrySnapshot snapshot;
  const auto text = ReadDefault(u"CLSID\\" + comrt::com::GuidText(clsid) + u"\\ProgID");
  if (!text || text->empty()) return REGDB_E_CLASSNOTREG;
  auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((text->size() + 1) * sizeof(OLECHAR)));
  if (copy == nullptr) return E_OUTOFMEMORY;
  std::memcpy(copy, text->c_str(), (text->size() + 1) * sizeof(OLECHAR));
  *progId = copy;
  return S_OK;
}

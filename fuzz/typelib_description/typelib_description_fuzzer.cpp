// Arbitrary type-library description text, parsed and then read through every ITypeLib and
// ITypeInfo slot that answers.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "comrt/alloc.h"
#include "runtime/typelib/type_library.h"

namespace {

void WalkInfo(ITypeInfo* info, int depth) {
  TYPEATTR* attr = nullptr;
  if (FAILED(info->GetTypeAttr(&attr))) return;
  // The counts are copied out because attr belongs to the type info again after ReleaseTypeAttr.
  const WORD funcs = attr->cFuncs;
  const WORD vars = attr->cVars;
  const WORD impls = attr->cImplTypes;
  info->ReleaseTypeAttr(attr);
  for (UINT i = 0; i < funcs; ++i) {
    FUNCDESC* desc = nullptr;
    if (FAILED(info->GetFuncDesc(i, &desc))) continue;
    // At most four names are asked for, and only the count reported back is freed.
    BSTR names[4] = {};
    UINT count = 0;
    if (SUCCEEDED(info->GetNames(desc->memid, names, 4, &count))) {
      for (UINT k = 0; k < count; ++k) SysFreeString(names[k]);
    }
    for (SHORT p = 0; p < desc->cParams; ++p) {
      // Follows pointers down to the type pointed at, so a pointer to a pointer to a user-defined
      // type still has its reference resolved.
      const TYPEDESC* t = &desc->lprgelemdescParam[p].tdesc;
      while (t->vt == VT_PTR) t = t->lptdesc;
      ITypeInfo* ref = nullptr;
      if (t->vt == VT_USERDEFINED && SUCCEEDED(info->GetRefTypeInfo(t->hreftype, &ref)))
        ref->Release();
    }
    info->ReleaseFuncDesc(desc);
  }
  for (UINT i = 0; i < vars; ++i) {
    VARDESC* desc = nullptr;
    if (SUCCEEDED(info->GetVarDesc(i, &desc))) info->ReleaseVarDesc(desc);
  }
  for (UINT i = 0; i < impls; ++i) {
    HREFTYPE ref = 0;
    ITypeInfo* base = nullptr;
    if (SUCCEEDED(info->GetRefTypeOfImplType(i, &ref)) &&
        SUCCEEDED(info->GetRefTypeInfo(ref, &base))) {
      // The walk starts at depth 0, so types at depths 0, 1 and 2 are read and deeper bases are
      // only fetched and released. This also ends the recursion when a type is, through its bases,
      // its own base.
      if (depth < 2) WalkInfo(base, depth + 1);
      base->Release();
    }
  }
  BSTR name = nullptr;
  if (SUCCEEDED(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr)))
    SysFreeString(name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exactly sized heap copy without a terminator lets AddressSanitizer catch a parser that
  // reads past the end; empty input still gets a real pointer.
  std::unique_ptr<char[]> text(new char[size == 0 ? 1 : size]);
  if (size != 0) std::memcpy(text.get(), data, size);
  auto model = comrt::ParseTypeLibrary(std::string_view(text.get(), size));
  if (!model) return 0;
  ITypeLib* lib = comrt::CreateTypeLib(std::make_shared<const comrt::TlLibrary>(std::move(*model)));
  if (lib == nullptr) return 0;
  for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
    ITypeInfo* info = nullptr;
    if (SUCCEEDED(lib->GetTypeInfo(i, &info))) {
      WalkInfo(info, 0);
      info->Release();
    }
  }
  lib->Release();
  return 0;
}

/*
 * Presents a parsed type library, read-only, through ITypeLib and ITypeInfo. CreateTypeLib wraps
 * the model in a TypeLib, which hands out TypeInfo objects that are no more than an index into the
 * model's type list. Each TypeInfo holds a reference on its TypeLib, and the TypeLib shares
 * ownership of the model, so references into the model stay valid while either object lives.
 * Attribute and description structs are built on the heap per call and must go back through the
 * matching Release method. External types sit behind the listed ones and are reached only by
 * reference, through GetRefTypeInfo.
 */
#include "runtime/typelib/type_library.h"

#include <new>

#include "comrt/alloc.h"
#include "runtime/base/ref_counted.h"

namespace comrt {

namespace {

constexpr SHORT kPointerSize = sizeof(void*);

// Empty text gives an empty BSTR rather than null, so callers can take null to mean out of memory.
BSTR Copy(const std::u16string& text) {
  return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

// Stores a copy of text in *out when out is given; false when the copy fails.
bool PutString(BSTR* out, const std::u16string& text) {
  // A null out means the caller does not want this string, which counts as success.
  if (out == nullptr) return true;
  *out = Copy(text);
  return *out != nullptr;
}

// A FUNCDESC with its parameter descriptions and pointer chains in one owner; the FUNCDESC
// comes first so that ReleaseFuncDesc finds the owner.
struct FuncDescBlock {
  FUNCDESC desc;
  ELEMDESC* params;
  // The pointer levels of all parameters, one after another in a single array.
  TYPEDESC* chain;
};
// ReleaseFuncDesc casts the FUNCDESC pointer back to the block, which is valid only while the
// block is standard layout and desc is its first member.
static_assert(std::is_standard_layout_v<FuncDescBlock>);

// Keeps the constant's value beside its description, because desc.lpvarValue points at it; both
// are freed in one delete.
struct VarDescBlock {
  VARDESC desc;
  VARIANT value;
};
static_assert(std::is_standard_layout_v<VarDescBlock>);

// Writes ref into top, taking one node from chain per pointer level and leaving chain at the next
// unused node. For BSTR** top becomes VT_PTR to the first node, that node VT_PTR to the second,
// and the second holds VT_BSTR.
void FillType(const TlTypeRef& ref, TYPEDESC& top, TYPEDESC*& chain) {
  TYPEDESC* at = &top;
  for (int i = 0; i < ref.pointers; ++i) {
    at->vt = VT_PTR;
    at->lptdesc = chain;
    at = chain++;
  }
  at->vt = ref.base;
  // hreftype shares its storage with lptdesc, so it is set only on the last node, which points to
  // nothing further.
  if (ref.base == VT_USERDEFINED) at->hreftype = ref.ref;
}

class TypeLib;

class TypeInfo final : public RefCounted<ITypeInfo> {
 public:
  TypeInfo(TypeLib* lib, UINT index);
  ~TypeInfo() override;

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    return this->AnswerQuery(riid, ppv, {IID_ITypeInfo});
  }

  HRESULT GetTypeAttr(TYPEATTR** attr) override;
  HRESULT GetTypeComp(ITypeComp** comp) override {
    // Cleared even though the call fails, so the caller is not left with a stray pointer to
    // release.
    if (comp != nullptr) *comp = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetFuncDesc(UINT index, FUNCDESC** desc) override;
  HRESULT GetVarDesc(UINT index, VARDESC** desc) override;
  HRESULT GetNames(MEMBERID memid, BSTR* names, UINT maxNames, UINT* count) override;
  // The reference may name an external type; GetRefTypeInfo accepts it either way.
  HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* ref) override {
    if (ref == nullptr) return E_INVALIDARG;
    if (index >= Type().impls.size()) return TYPE_E_ELEMENTNOTFOUND;
    *ref = Type().impls[index].ref;
    return S_OK;
  }
  HRESULT GetImplTypeFlags(UINT index, INT* flags) override {
    if (flags == nullptr) return E_INVALIDARG;
    if (index >= Type().impls.size()) return TYPE_E_ELEMENTNOTFOUND;
    *flags = Type().impls[index].flags;
    return S_OK;
  }
  HRESULT GetIDsOfNames(LPOLESTR*, UINT, MEMBERID*) override { return E_NOTIMPL; }
  HRESULT Invoke(void*, MEMBERID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  HRESULT GetDocumentation(MEMBERID memid, BSTR* name, BSTR* docString, DWORD* helpContext,
                           BSTR* helpFile) override;
  HRESULT GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override { return E_NOTIMPL; }
  HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info) override;
  HRESULT AddressOfMember(MEMBERID, INVOKEKIND, void**) override { return E_NOTIMPL; }
  HRESULT CreateInstance(IUnknown*, REFIID, void** ppv) override {
    if (ppv != nullptr) *ppv = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetMops(MEMBERID, BSTR*) override { return E_NOTIMPL; }
  HRESULT GetContainingTypeLib(ITypeLib** lib, UINT* index) override;
  void ReleaseTypeAttr(TYPEATTR* attr) override { delete attr; }
  // Also takes a half-built block from GetFuncDesc: arrays that were not allocated are null, and
  // delete[] ignores null.
  void ReleaseFuncDesc(FUNCDESC* desc) override {
    auto* block = reinterpret_cast<FuncDescBlock*>(desc);
    if (block == nullptr) return;
    delete[] block->params;
    delete[] block->chain;
    delete block;
  }
  // The VARIANT holds a plain VT_I4, so there is nothing to clear before the delete.
  void ReleaseVarDesc(VARDESC* desc) override { delete reinterpret_cast<VarDescBlock*>(desc); }

 private:
  const TlType& Type() const;

  // A counted reference, taken in the constructor and dropped in the destructor.
  TypeLib* lib_;
  // Type() does not check it; the callers of NewInfo do so before a TypeInfo is made.
  UINT index_;
};

class TypeLib final : public RefCounted<ITypeLib> {
 public:
  explicit TypeLib(std::shared_ptr<const TlLibrary> model) : model_(std::move(model)) {}

  const TlLibrary& Model() const { return *model_; }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    return this->AnswerQuery(riid, ppv, {IID_ITypeLib});
  }

  // External types are left out of the count, and the index checks below use the same limit.
  UINT GetTypeInfoCount() override { return model_->listed; }
  HRESULT GetTypeInfo(UINT index, ITypeInfo** info) override {
    if (info == nullptr) return E_INVALIDARG;
    *info = nullptr;
    if (index >= model_->listed) return TYPE_E_ELEMENTNOTFOUND;
    return NewInfo(index, info);
  }
  HRESULT GetTypeInfoType(UINT index, TYPEKIND* kind) override {
    if (kind == nullptr) return E_INVALIDARG;
    if (index >= model_->listed) return TYPE_E_ELEMENTNOTFOUND;
    *kind = model_->types[index].kind;
    return S_OK;
  }
  HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) override {
    if (info == nullptr) return E_INVALIDARG;
    *info = nullptr;
    for (UINT i = 0; i < model_->listed; ++i) {
      // GUID_NULL is the model's default for a type without a GUID, so it must not match the first
      // such type.
      if (model_->types[i].guid == guid && guid != GUID_NULL) return NewInfo(i, info);
    }
    return TYPE_E_ELEMENTNOTFOUND;
  }
  // The locale and flags are 0. RegisterTypeLib turns these fields into key names and values, so
  // changing them changes where a library is registered.
  HRESULT GetLibAttr(TLIBATTR** attr) override {
    if (attr == nullptr) return E_INVALIDARG;
    *attr =
        new (std::nothrow) TLIBATTR{model_->guid, 0, SYS_WIN64, model_->major, model_->minor, 0};
    return *attr == nullptr ? E_OUTOFMEMORY : S_OK;
  }
  HRESULT GetTypeComp(ITypeComp** comp) override {
    if (comp != nullptr) *comp = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetDocumentation(INT index, BSTR* name, BSTR* docString, DWORD* helpContext,
                           BSTR* helpFile) override {
    const std::u16string* itemName = &model_->name;
    const std::u16string* itemHelp = &model_->help;
    // -1 stands for the library itself, 0 and up for a listed type; other negative values are
    // rejected.
    if (index >= 0) {
      if (static_cast<UINT>(index) >= model_->listed) return TYPE_E_ELEMENTNOTFOUND;
      itemName = &model_->types[index].name;
      itemHelp = &model_->types[index].help;
    } else if (index != -1) {
      return TYPE_E_ELEMENTNOTFOUND;
    }
    return Document(*itemName, *itemHelp, name, docString, helpContext, helpFile);
  }
  HRESULT IsName(LPOLESTR, ULONG, BOOL*) override { return E_NOTIMPL; }
  HRESULT FindName(LPOLESTR, ULONG, ITypeInfo**, MEMBERID*, USHORT*) override { return E_NOTIMPL; }
  void ReleaseTLibAttr(TLIBATTR* attr) override { delete attr; }

  // Any type of the library, listed or external.
  HRESULT NewInfo(UINT index, ITypeInfo** info) {
    *info = new (std::nothrow) TypeInfo(this, index);
    return *info == nullptr ? E_OUTOFMEMORY : S_OK;
  }

  // The library names no help file and uses no help contexts.
  static HRESULT Document(const std::u16string& name, const std::u16string& help, BSTR* nameOut,
                          BSTR* docOut, DWORD* contextOut, BSTR* fileOut) {
    // All outputs are cleared before any copy, so a failure leaves none of them unset.
    if (nameOut != nullptr) *nameOut = nullptr;
    if (docOut != nullptr) *docOut = nullptr;
    if (fileOut != nullptr) *fileOut = nullptr;
    if (contextOut != nullptr) *contextOut = 0;
    if (!PutString(nameOut, name) || !PutString(docOut, help)) {
      // The name may already be copied when the help string fails, so it is taken back; if the
      // name itself failed, this frees null, which does nothing.
      if (nameOut != nullptr) SysFreeString(*nameOut), *nameOut = nullptr;
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }

 private:
  std::shared_ptr<const TlLibrary> model_;
};

TypeInfo::TypeInfo(TypeLib* lib, UINT index) : lib_(lib), index_(index) { lib_->AddRef(); }
// May destroy the library, and with it the last hold on the model, when the caller has already
// released its ITypeLib.
TypeInfo::~TypeInfo() { lib_->Release(); }

const TlType& TypeInfo::Type() const { return lib_->Model().types[index_]; }

HRESULT TypeInfo::GetTypeAttr(TYPEATTR** attr) {
  if (attr == nullptr) return E_INVALIDARG;
  const TlType& type = Type();
  auto* out = new (std::nothrow) TYPEATTR{};
  if (out == nullptr) return E_OUTOFMEMORY;
  out->guid = type.guid;
  out->memidConstructor = MEMBERID_NIL;
  out->memidDestructor = MEMBERID_NIL;
  out->typekind = type.kind;
  // Only the type's own functions are counted; inherited ones belong to the types named in impls.
  out->cFuncs = static_cast<WORD>(type.funcs.size());
  out->cVars = static_cast<WORD>(type.consts.size());
  out->cImplTypes = static_cast<WORD>(type.impls.size());
  out->cbAlignment = kPointerSize;
  if (type.kind == TKIND_INTERFACE) {
    // Three slots for the IUnknown methods come before the type's own functions: with 2 functions
    // and 8-byte pointers that is (3 + 2) * 8 = 40.
    out->cbSizeVft = static_cast<WORD>((3 + type.funcs.size()) * kPointerSize);
    out->cbSizeInstance = kPointerSize;
  } else if (type.kind == TKIND_ENUM) {
    // Matches the VT_I4 that GetVarDesc gives for each constant.
    out->cbSizeInstance = 4;
  } else if (type.kind == TKIND_COCLASS) {
    out->wTypeFlags = TYPEFLAG_FCANCREATE;
    out->cbSizeInstance = kPointerSize;
  }
  *attr = out;
  return S_OK;
}

// Builds the description in one FuncDescBlock, which the caller gives back through
// ReleaseFuncDesc.
HRESULT TypeInfo::GetFuncDesc(UINT index, FUNCDESC** desc) {
  if (desc == nullptr) return E_INVALIDARG;
  *desc = nullptr;
  const TlType& type = Type();
  if (index >= type.funcs.size()) return TYPE_E_ELEMENTNOTFOUND;
  const TlFunc& func = type.funcs[index];
  size_t levels = 0;
  // Sums the pointer levels of all parameters so one array serves them all: long, BSTR* and a type
  // with ** need 0 + 1 + 2 = 3 nodes.
  for (const TlParam& p : func.params) levels += static_cast<size_t>(p.type.pointers);
  auto* block = new (std::nothrow) FuncDescBlock{};
  if (block == nullptr) return E_OUTOFMEMORY;
  // The extra element keeps the array from being empty when there are no parameters; the braces
  // zero every entry.
  block->params = new (std::nothrow) ELEMDESC[func.params.size() + 1]{};
  block->chain = new (std::nothrow) TYPEDESC[levels + 1]{};
  if (block->params == nullptr || block->chain == nullptr) {
    ReleaseFuncDesc(&block->desc);
    return E_OUTOFMEMORY;
  }
  FUNCDESC& d = block->desc;
  d.memid = func.id;
  d.lprgelemdescParam = block->params;
  d.funckind = FUNC_PUREVIRTUAL;
  d.invkind = func.kind;
  d.callconv = CC_STDCALL;
  d.cParams = static_cast<SHORT>(func.params.size());
  // Byte offset of the slot, after the three IUnknown methods: with 8-byte pointers function 0 is
  // at 24 and function 2 at 40.
  d.oVft = static_cast<SHORT>((3 + index) * kPointerSize);
  d.elemdescFunc.tdesc.vt = VT_HRESULT;
  // Advanced by FillType across the loop, so each parameter's nodes follow those of the one
  // before.
  TYPEDESC* chain = block->chain;
  for (size_t i = 0; i < func.params.size(); ++i) {
    FillType(func.params[i].type, block->params[i].tdesc, chain);
    block->params[i].paramdesc.wParamFlags = func.params[i].flags;
  }
  *desc = &d;
  return S_OK;
}

HRESULT TypeInfo::GetVarDesc(UINT index, VARDESC** desc) {
  if (desc == nullptr) return E_INVALIDARG;
  *desc = nullptr;
  const TlType& type = Type();
  if (index >= type.consts.size()) return TYPE_E_ELEMENTNOTFOUND;
  auto* block = new (std::nothrow) VarDescBlock{};
  if (block == nullptr) return E_OUTOFMEMORY;
  block->value.vt = VT_I4;
  block->value.lVal = type.consts[index].value;
  // Constants have no member id in the model, so one is made from the index: constant 2 gets
  // 0x40000002. GetNames and GetDocumentation compute the same value and must change together with
  // this.
  block->desc.memid = static_cast<MEMBERID>(0x40000000 + index);
  block->desc.lpvarValue = &block->value;
  block->desc.elemdescVar.tdesc.vt = VT_I4;
  block->desc.varkind = VAR_CONST;
  *desc = &block->desc;
  return S_OK;
}

// Fills names with the member's name followed by its parameters' names, and count with how many
// were written. The caller frees the strings.
HRESULT TypeInfo::GetNames(MEMBERID memid, BSTR* names, UINT maxNames, UINT* count) {
  if (names == nullptr || count == nullptr) return E_INVALIDARG;
  *count = 0;
  const TlType& type = Type();
  std::vector<const std::u16string*> found;
  for (const TlFunc& func : type.funcs) {
    // The first function with the id wins, so for a property whose accessors share an id the names
    // come from the one declared first.
    if (func.id != memid) continue;
    found.push_back(&func.name);
    for (const TlParam& p : func.params) {
      // Unnamed parameters leave no gap, so a position in names need not equal the parameter's
      // position.
      if (!p.name.empty()) found.push_back(&p.name);
    }
    break;
  }
  // Runs only if no function matched, and stops at the first matching constant.
  for (size_t i = 0; found.empty() && i < type.consts.size(); ++i) {
    if (static_cast<MEMBERID>(0x40000000 + i) == memid) found.push_back(&type.consts[i].name);
  }
  if (found.empty()) return TYPE_E_ELEMENTNOTFOUND;
  UINT n = 0;
  // A short array is not an error: the names that fit are copied and count tells how many.
  for (; n < found.size() && n < maxNames; ++n) {
    names[n] = Copy(*found[n]);
    if (names[n] == nullptr) {
      while (n > 0) SysFreeString(names[--n]);
      return E_OUTOFMEMORY;
    }
  }
  *count = n;
  return S_OK;
}

HRESULT TypeInfo::GetDocumentation(MEMBERID memid, BSTR* name, BSTR* docString, DWORD* helpContext,
                                   BSTR* helpFile) {
  const TlType& type = Type();
  // MEMBERID_NIL asks about the type itself rather than one of its members.
  if (memid == MEMBERID_NIL)
    return TypeLib::Document(type.name, type.help, name, docString, helpContext, helpFile);
  for (const TlFunc& func : type.funcs) {
    if (func.id == memid)
      return TypeLib::Document(func.name, func.help, name, docString, helpContext, helpFile);
  }
  for (size_t i = 0; i < type.consts.size(); ++i) {
    if (static_cast<MEMBERID>(0x40000000 + i) == memid) {
      return TypeLib::Document(type.consts[i].name, u"", name, docString, helpContext, helpFile);
    }
  }
  return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT TypeInfo::GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info) {
  if (info == nullptr) return E_INVALIDARG;
  *info = nullptr;
  // Checked against all types, not just the listed ones, since parameters and bases may refer to
  // external types.
  if (ref >= lib_->Model().types.size()) return TYPE_E_ELEMENTNOTFOUND;
  return lib_->NewInfo(ref, info);
}

HRESULT TypeInfo::GetContainingTypeLib(ITypeLib** lib, UINT* index) {
  if (lib == nullptr) return E_INVALIDARG;
  // An external type has no index that GetTypeInfo would accept, so it is reported as not found.
  if (index_ >= lib_->Model().listed) {
    *lib = nullptr;
    return TYPE_E_ELEMENTNOTFOUND;
  }
  lib_->AddRef();
  *lib = lib_;
  if (index != nullptr) *index = index_;
  return S_OK;
}

}  // namespace

// Returns null when the object cannot be allocated.
ITypeLib* CreateTypeLib(std::shared_ptr<const TlLibrary> model) {
  return new (std::nothrow) TypeLib(std::move(model));
}

}  // namespace comrt

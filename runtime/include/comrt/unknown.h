// IUnknown, IClassFactory and IMarshal with the platform's identifiers and slot order.
#pragma once

#include "comrt/base.h"

// Declares the root COM interfaces as pure virtual structs, beside the identifiers that callers
// hand to QueryInterface to ask for them. The order of the declarations fixes the v-table layout:
// each interface deriving from IUnknown starts with its three slots and adds its own methods after
// them. Inserting, reordering or removing a method, or adding a virtual destructor, would shift
// the slots for everything built against the old layout.
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IClassFactory = {
    0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IMarshal = {0x00000003, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IPSFactoryBuffer = {
    0xD5F569D0, 0x593B, 0x101A, {0xB5, 0x69, 0x08, 0x00, 0x2B, 0x2D, 0xBF, 0x7A}};
inline constexpr CLSID CLSID_InProcFreeMarshaler = {
    0x0000033A, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// There is no virtual destructor, so an object is never deleted through this type; the
// implementing class frees itself when its last reference goes.
struct IUnknown {
  virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
};
using LPUNKNOWN = IUnknown*;

struct IClassFactory : IUnknown {
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;
};

struct IStream;

// Streams appear here only as pointers, so the forward declaration of IStream is enough and the
// storage headers stay out.
struct IMarshal : IUnknown {
  virtual HRESULT GetUnmarshalClass(REFIID riid, void* pv, DWORD destContext, void* pvDestContext,
                                    DWORD flags, CLSID* cid) = 0;
  virtual HRESULT GetMarshalSizeMax(REFIID riid, void* pv, DWORD destContext, void* pvDestContext,
                                    DWORD flags, DWORD* size) = 0;
  virtual HRESULT MarshalInterface(IStream* stm, REFIID riid, void* pv, DWORD destContext,
                                   void* pvDestContext, DWORD flags) = 0;
  virtual HRESULT UnmarshalInterface(IStream* stm, REFIID riid, void** ppv) = 0;
  virtual HRESULT ReleaseMarshalData(IStream* stm) = 0;
  virtual HRESULT DisconnectObject(DWORD reserved) = 0;
};

// Marshal contexts and flags, platform values.
constexpr DWORD MSHCTX_LOCAL = 0;
constexpr DWORD MSHCTX_NOSHAREDMEM = 1;
constexpr DWORD MSHCTX_DIFFERENTMACHINE = 2;
constexpr DWORD MSHCTX_INPROC = 3;
constexpr DWORD MSHLFLAGS_NORMAL = 0;
constexpr DWORD MSHLFLAGS_TABLESTRONG = 1;
constexpr DWORD MSHLFLAGS_TABLEWEAK = 2;

// Stand-ins for the generated proxy/stub entry points. Nothing crosses apartments or
// processes here; what remains is the registry data that publishes the proxy/stub of a
// module's interfaces and the reference count that keeps the module loaded.
#pragma once

#include "comrt/unknown.h"

// One proxy file: the interfaces it marshals, each with its name and v-table size
// (IUnknown's three methods included).
struct ProxyFileInfo {
  const IID* const* interfaces;
  const char* const* names;
  const USHORT* methodCounts;
  ULONG count;
};

// The proxy/stub factory state a module keeps: its reference count and proxy file list.
struct CStdPSFactoryBuffer {
  LONG RefCount;
  const ProxyFileInfo* const* pProxyFileList;
};

// The platform's proxy/stub factory interface; proxy and stub buffers are opaque here.
struct IPSFactoryBuffer : IUnknown {
  virtual HRESULT CreateProxy(IUnknown* outer, REFIID riid, void** proxy, void** ppv) = 0;
  virtual HRESULT CreateStub(REFIID riid, IUnknown* server, void** stub) = 0;
};

// The factory object for pclsid (the proxy/stub class), counted in buffer->RefCount while
// referenced; CLASS_E_CLASSNOTAVAILABLE for any other class.
COMRT_API HRESULT NdrDllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv,
                                       const ProxyFileInfo* const* proxyFileList,
                                       const CLSID* pclsid, CStdPSFactoryBuffer* buffer);
// S_OK when no factory reference is alive, S_FALSE otherwise.
COMRT_API HRESULT NdrDllCanUnloadNow(CStdPSFactoryBuffer* buffer);
// Writes Interface\{iid} (name, NumMethods, ProxyStubClsid32) for every listed interface and
// CLSID\{pclsid} = "PSFactoryBuffer" with InprocServer32 naming the module, ThreadingModel
// "Both".
COMRT_API HRESULT NdrDllRegisterProxy(HMODULE module, const ProxyFileInfo* const* proxyFileList,
                                      const CLSID* pclsid);
// Removes what NdrDllRegisterProxy wrote.
COMRT_API HRESULT NdrDllUnregisterProxy(HMODULE module, const ProxyFileInfo* const* proxyFileList,
                                        const CLSID* pclsid);

// Class creation through the registry, module loading and the free-threaded marshaler.
#pragma once

#include "comrt/unknown.h"

// Class contexts, platform values.
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
constexpr DWORD CLSCTX_ALL =
    CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

struct COSERVERINFO;

COMRT_API HRESULT CoInitializeEx(void* reserved, DWORD coinit);
COMRT_API HRESULT CoInitialize(void* reserved);
COMRT_API void CoUninitialize();

// In-process servers only: CLSID\{clsid}\InprocServer32 names the module, which is loaded
// once with dlopen and entered through DllGetClassObject.
COMRT_API HRESULT CoGetClassObject(REFCLSID clsid, DWORD clsctx, COSERVERINFO* server, REFIID riid,
                                   void** ppv);
COMRT_API HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsctx, REFIID riid,
                                   void** ppv);
COMRT_API HRESULT CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid);
COMRT_API HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId);
// Unloads modules whose DllCanUnloadNow answers S_OK.
COMRT_API void CoFreeUnusedLibraries();

// An aggregatable inner object answering IMarshal for in-process pointer marshaling.
COMRT_API HRESULT CoCreateFreeThreadedMarshaler(IUnknown* outer, IUnknown** marshaler);

/*
 * Describes the module's interfaces to the proxy/stub runtime through parallel arrays, joined in
 * one file record and a null-terminated list.
 */
#include "server/proxy_stub.h"

#include "vximgio/vximgio.h"

namespace vx {

namespace {

// In the order of the generated interface table; counts include IUnknown's three methods.
const IID* const kInterfaces[] = {
    &IID_IZUZavezImport, &IID_IZUZavezExportQuery, &IID_ITargaExportCtrl,
    &IID_IPngExportCtrl, &IID_IJpegExportCtrl,     &IID_IBitmapExportCtrl,
    &IID_IZUZavezExport, &IID_IZUZavezImportQuery, &IID_IZUZavezImportCreator,
};
// Names and counts are matched to kInterfaces by position, so all three arrays must change
// together.
const char* const kNames[] = {
    "IZUZavezImport", "IZUZavezExportQuery", "ITargaExportCtrl",
    "IPngExportCtrl", "IJpegExportCtrl",     "IBitmapExportCtrl",
    "IZUZavezExport", "IZUZavezImportQuery", "IZUZavezImportCreator",
};
// IJpegExportCtrl, at index 4, has 17: fourteen of its own plus the three from IUnknown.
const USHORT kMethodCounts[] = {8, 6, 7, 7, 17, 5, 4, 5, 4};

const ProxyFileInfo kProxyFile = {kInterfaces, kNames, kMethodCounts,
                                  sizeof(kInterfaces) / sizeof(kInterfaces[0])};

CStdPSFactoryBuffer g_buffer = {0, kProxyFileList};

}  // namespace

const ProxyFileInfo* const kProxyFileList[] = {&kProxyFile, nullptr};
const CLSID CLSID_PSFactoryBuffer = IID_IZUZavezImport;

CStdPSFactoryBuffer* ProxyStubBuffer() { return &g_buffer; }

}  // namespace vx

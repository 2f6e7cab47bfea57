/*
 * Describes the module's one custom interface for marshaling and hands out the factory buffer for
 * it.
 */
#include "webgif/server/proxy_stub.h"

#include "vximgio/vximgio_webgif.h"

namespace vx {

namespace {

// Counts include IUnknown's three methods.
const IID* const kInterfaces[] = {&IID_IWebpExportCtrl};
const char* const kNames[] = {"IWebpExportCtrl"};
// IUnknown's three methods and a get and a put for three settings: 3 + 6 = 9.
const USHORT kMethodCounts[] = {9};

const ProxyFileInfo kProxyFile = {kInterfaces, kNames, kMethodCounts, 1};

CStdPSFactoryBuffer g_buffer = {0, kProxyFileList};

}  // namespace

const ProxyFileInfo* const kProxyFileList[] = {&kProxyFile, nullptr};
const CLSID CLSID_PSFactoryBuffer = IID_IWebpExportCtrl;

CStdPSFactoryBuffer* ProxyStubBuffer() { return &g_buffer; }

}  // namespace vx

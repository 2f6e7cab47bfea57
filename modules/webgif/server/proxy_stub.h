// The module's proxy/stub for its own interface, IWebpExportCtrl, whose identifier is also the
// proxy/stub's class identifier: the exporter is an apartment object, marshaled through it.
#pragma once

#include "comrt/rpcproxy.h"

namespace vx {

extern const ProxyFileInfo* const kProxyFileList[];
extern const CLSID CLSID_PSFactoryBuffer;

// The proxy/stub factory's count, kept by the Ndr entry points.
CStdPSFactoryBuffer* ProxyStubBuffer();

}  // namespace vx

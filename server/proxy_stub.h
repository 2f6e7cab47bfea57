// The module's proxy/stub for its nine interfaces: proxy file list, factory state and the
// proxy/stub class identifier (the identifier of IZUZavezImport).
#pragma once

#include "comrt/rpcproxy.h"

namespace vx {

extern const ProxyFileInfo* const kProxyFileList[];
extern const CLSID CLSID_PSFactoryBuffer;

// The proxy/stub factory's count, kept by the Ndr entry points.
CStdPSFactoryBuffer* ProxyStubBuffer();

}  // namespace vx

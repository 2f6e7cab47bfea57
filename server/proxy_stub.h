// The module's proxy/stub for its nine interfaces; its factory's class identifier is the
// identifier of IZUZavezImport.
#pragma once

#include "object/proxy_stub_table.h"

namespace vx {

ProxyStub& ModuleProxyStub();

}  // namespace vx

/*
 * Lists the interfaces with their identifiers and names, wraps the list in one table object and
 * hands that out as a ProxyStub.
 */
#include "server/proxy_stub.h"

#include "vximgio/vximgio.h"

namespace vx {

namespace {

// In the order of the generated interface table.
constexpr ProxyInterface kInterfaces[] = {
    {&IID_IZUZavezImport, "IZUZavezImport", 8},
    {&IID_IZUZavezExportQuery, "IZUZavezExportQuery", 6},
    {&IID_ITargaExportCtrl, "ITargaExportCtrl", 7},
    {&IID_IPngExportCtrl, "IPngExportCtrl", 7},
    {&IID_IJpegExportCtrl, "IJpegExportCtrl", 17},
    {&IID_IBitmapExportCtrl, "IBitmapExportCtrl", 5},
    {&IID_IZUZavezExport, "IZUZavezExport", 4},
    {&IID_IZUZavezImportQuery, "IZUZavezImportQuery", 5},
    {&IID_IZUZavezImportCreator, "IZUZavezImportCreator", 4},
};

// With constinit the build fails if this would need code at load time, so the table is ready
// before other initialisers run.
constinit ProxyStubTable g_proxyStub(kInterfaces, IID_IZUZavezImport);

}  // namespace

ProxyStub& ModuleProxyStub() { return g_proxyStub; }

}  // namespace vx

/*
 * Builds the module's single server object from its class table, its proxy file list and factory
 * class id, its proxy/stub buffer and a table tying each image class to a category and that
 * category's description text.
 */
#include "server/server_description.h"

#include "server/class_table.h"
#include "server/proxy_stub.h"
#include "vximgio/vximgio.h"

namespace vx {

namespace {

constexpr const char16_t* kImport = u"ZUZavez Import Component Category";
constexpr const char16_t* kExport = u"ZUZavez Export Component Category";

// The order in which the memberships are written and withdrawn.
constexpr CategoryMember kMembers[] = {
    {&CLSID_BitmapImageImportCreator, &CATID_ImageImport, kImport},
    {&CLSID_JpegImageImportCreator, &CATID_ImageImport, kImport},
    {&CLSID_TargaImageImportCreator, &CATID_ImageImport, kImport},
    {&CLSID_PngImageImportCreator, &CATID_ImageImport, kImport},
    {&CLSID_TargaExport, &CATID_ImageExport, kExport},
    {&CLSID_BitmapExport, &CATID_ImageExport, kExport},
    {&CLSID_JpegExport, &CATID_ImageExport, kExport},
    {&CLSID_PngExport, &CATID_ImageExport, kExport},
};

}  // namespace

const ModuleServer& ServerDescription() {
  // A function-local static is built once, at the first call, even if several threads arrive
  // together; later calls return the same object.
  static const ModuleServer server(ModuleClasses(), kProxyFileList, &CLSID_PSFactoryBuffer,
                                   ProxyStubBuffer(), kMembers);
  return server;
}

}  // namespace vx

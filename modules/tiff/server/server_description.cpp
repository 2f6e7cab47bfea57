#include "tiff/server/server_description.h"

#include "tiff/server/class_table.h"
#include "tiff/server/proxy_stub.h"
#include "vximgio/vximgio_tiff.h"

namespace vx {

namespace {

// The descriptions are libvximgio's: registering a category writes its description again.
constexpr const char16_t* kImport = u"ZUZavez Import Component Category";
constexpr const char16_t* kExport = u"ZUZavez Export Component Category";

// The order in which the memberships are written and withdrawn.
constexpr CategoryMember kMembers[] = {
    {&CLSID_TiffImageImportCreator, &CATID_ImageImport, kImport},
    {&CLSID_TiffExport, &CATID_ImageExport, kExport},
};

}  // namespace

const ModuleServer& ServerDescription() {
  static const ModuleServer server(ModuleClasses(), kProxyFileList, &CLSID_PSFactoryBuffer,
                                   ProxyStubBuffer(), kMembers);
  return server;
}

}  // namespace vx

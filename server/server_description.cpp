// The module as the kit's entry points serve it.
#include "server/class_table.h"
#include "server/format_module.h"
#include "server/module_resources.h"
#include "server/proxy_stub.h"

namespace vx {

namespace {

// The order in which the memberships are written and withdrawn.
constexpr CategoryMember kMembers[] = {
    ImportMember(CLSID_BitmapImageImportCreator),
    ImportMember(CLSID_JpegImageImportCreator),
    ImportMember(CLSID_TargaImageImportCreator),
    ImportMember(CLSID_PngImageImportCreator),
    ExportMember(CLSID_TargaExport),
    ExportMember(CLSID_BitmapExport),
    ExportMember(CLSID_JpegExport),
    ExportMember(CLSID_PngExport),
};

}  // namespace

const FormatModule& ThisModule() {
  static const FormatModule module(ModuleServer(ModuleClasses(), ModuleProxyStub(), kMembers),
                                   ModuleResources());
  return module;
}

}  // namespace vx

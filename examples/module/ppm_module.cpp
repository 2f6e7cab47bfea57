// The PPM module as the kit's entry points serve it: its classes, the interface its proxy/stub
// publishes, its memberships of the image categories and its resources.
#include "ppm/ppm_export.h"
#include "ppm/ppm_image_import.h"
#include "ppm/ppm_page_dialog.h"
#include "ppm/ppm_prop.h"
#include "ppm/resource_ids.h"
#include "server/format_module.h"

namespace vx {

namespace {

// In registration order, each with its registrar script's resource id.
const ClassEntry kClasses[] = {
    {&CLSID_PpmImageImportCreator, &CreateInstanceOf<PpmImageImportCreator>,
     "PpmImageImportCreator", IDR_PPM_IMAGE_IMPORT_CREATOR},
    {&CLSID_PpmExport, &CreateInstanceOf<PpmExport>, "PpmExport", IDR_PPM_EXPORT},
    {&CLSID_PpmProp, &CreateInstanceOf<PpmProp>, "PpmProp", IDR_PPM_PROP},
};
std::atomic<ClassFactory*> g_classObjects[std::size(kClasses)];
constexpr ClassObjectCache kClassTable(kClasses, g_classObjects);

// The exporter is an apartment object, marshaled through the proxy/stub of its own interface
// (its count includes IUnknown's three methods).
constexpr ProxyInterface kInterfaces[] = {{&IID_IPpmExportCtrl, "IPpmExportCtrl", 5}};
constinit ProxyStubTable g_proxyStub(kInterfaces, IID_IPpmExportCtrl);

// The order in which the memberships are written and withdrawn.
constexpr CategoryMember kMembers[] = {
    ImportMember(CLSID_PpmImageImportCreator),
    ExportMember(CLSID_PpmExport),
};

// The project name and the page's title (its tab, & before the accelerator), help file and
// doc string.
constexpr StringResource kStrings[] = {
    {IDS_PROJNAME, "vximgio-ppm"},
    {IDS_TITLE_PPMPROP, "PP&M"},
    {IDS_HELPFILE_PPMPROP, "vximgio.hlp"},
    {IDS_DOCSTRING_PPMPROP, "PPM export settings"},
};

}  // namespace

const FormatModule& ThisModule() {
  static const FormatModule module(ModuleServer(kClassTable, g_proxyStub, kMembers),
                                   {kEmbeddedResources, kEmbeddedResourceCount, kStrings,
                                    std::size(kStrings), &FindPpmPageDialog, nullptr});
  return module;
}

}  // namespace vx

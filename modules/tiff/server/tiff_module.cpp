// The TIFF module as the kit's entry points serve it: its classes, the interface its proxy/stub
// publishes, its memberships of the image categories and its resources.
#include "server/format_module.h"
#include "tiff/export/tiff_export.h"
#include "tiff/import/tiff_image_import.h"
#include "tiff/pages/tiff_page_dialog.h"
#include "tiff/pages/tiff_prop.h"
#include "tiff/server/resource_ids.h"
#include "vximgio/vximgio_tiff.h"

namespace vx {

namespace {

// In registration order, each with its registrar script's resource id.
const ClassEntry kClasses[] = {
    {&CLSID_TiffImageImportCreator, &CreateInstanceOf<TiffImageImportCreator>,
     "TiffImageImportCreator", IDR_TIFF_IMAGE_IMPORT_CREATOR},
    {&CLSID_TiffExport, &CreateInstanceOf<TiffExport>, "TiffExport", IDR_TIFF_EXPORT},
    {&CLSID_TiffProp, &CreateInstanceOf<TiffProp>, "TiffProp", IDR_TIFF_PROP},
};
std::atomic<ClassFactory*> g_classObjects[std::size(kClasses)];
constexpr ClassObjectCache kClassTable(kClasses, g_classObjects);

// The exporter is an apartment object, marshaled through the proxy/stub of its own interface.
constexpr ProxyInterface kInterfaces[] = {{&IID_ITiffExportCtrl, "ITiffExportCtrl", 9}};
constinit ProxyStubTable g_proxyStub(kInterfaces, IID_ITiffExportCtrl);

// The order in which the memberships are written and withdrawn.
constexpr CategoryMember kMembers[] = {
    ImportMember(CLSID_TiffImageImportCreator),
    ExportMember(CLSID_TiffExport),
};

// The project name and the TIFF page's title, help file and doc string.
constexpr StringResource kStrings[] = {
    {IDS_PROJNAME, "vximgio-tiff"},
    {IDS_TITLE_TIFFPROP, "T&IFF"},
    {IDS_HELPFILE_TIFFPROP, "vximgio.hlp"},
    {IDS_DOCSTRING_TIFFPROP, "TIFF export settings"},
};

}  // namespace

const FormatModule& ThisModule() {
  static const FormatModule module(ModuleServer(kClassTable, g_proxyStub, kMembers),
                                   {kEmbeddedResources, kEmbeddedResourceCount, kStrings,
                                    std::size(kStrings), &FindTiffPageDialog, nullptr});
  return module;
}

}  // namespace vx

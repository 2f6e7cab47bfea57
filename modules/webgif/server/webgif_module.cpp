// The WebP and GIF module as the kit's entry points serve it: its classes, the interface its
// proxy/stub publishes, its memberships of the image categories and its resources.
#include "server/format_module.h"
#include "vximgio/vximgio_webgif.h"
#include "webgif/export/webp_export.h"
#include "webgif/import/gif_image_import.h"
#include "webgif/import/webp_image_import.h"
#include "webgif/pages/webp_page_dialog.h"
#include "webgif/pages/webp_prop.h"
#include "webgif/server/resource_ids.h"

namespace vx {

namespace {

// In registration order, each with its registrar script's resource id.
const ClassEntry kClasses[] = {
    {&CLSID_WebpImageImportCreator, &CreateInstanceOf<WebpImageImportCreator>,
     "WebpImageImportCreator", IDR_WEBP_IMAGE_IMPORT_CREATOR},
    {&CLSID_GifImageImportCreator, &CreateInstanceOf<GifImageImportCreator>,
     "GifImageImportCreator", IDR_GIF_IMAGE_IMPORT_CREATOR},
    {&CLSID_WebpExport, &CreateInstanceOf<WebpExport>, "WebpExport", IDR_WEBP_EXPORT},
    {&CLSID_WebpProp, &CreateInstanceOf<WebpProp>, "WebpProp", IDR_WEBP_PROP},
};
std::atomic<ClassFactory*> g_classObjects[std::size(kClasses)];
constexpr ClassObjectCache kClassTable(kClasses, g_classObjects);

// The exporter is an apartment object, marshaled through the proxy/stub of its own interface.
constexpr ProxyInterface kInterfaces[] = {{&IID_IWebpExportCtrl, "IWebpExportCtrl", 9}};
constinit ProxyStubTable g_proxyStub(kInterfaces, IID_IWebpExportCtrl);

// The order in which the memberships are written and withdrawn.
constexpr CategoryMember kMembers[] = {
    ImportMember(CLSID_WebpImageImportCreator),
    ImportMember(CLSID_GifImageImportCreator),
    ExportMember(CLSID_WebpExport),
};

// The project name and the WebP page's title, help file and doc string.
constexpr StringResource kStrings[] = {
    {IDS_PROJNAME, "vximgio-webgif"},
    {IDS_TITLE_WEBPPROP, "&WebP"},
    {IDS_HELPFILE_WEBPPROP, "vximgio.hlp"},
    {IDS_DOCSTRING_WEBPPROP, "WebP export settings"},
};

}  // namespace

const FormatModule& ThisModule() {
  static const FormatModule module(ModuleServer(kClassTable, g_proxyStub, kMembers),
                                   {kEmbeddedResources, kEmbeddedResourceCount, kStrings,
                                    std::size(kStrings), &FindWebpPageDialog, nullptr});
  return module;
}

}  // namespace vx

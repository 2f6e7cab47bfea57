/*
 * Ties each creatable class's identifier to its creator function, name and registrar script, and
 * hands out the cache that makes and keeps the class objects.
 */
#include "webgif/server/class_table.h"

#include "webgif/export/webp_export.h"
#include "webgif/import/gif_image_import.h"
#include "webgif/import/webp_image_import.h"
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

// Sized from kClasses because the cache's constructor accepts only arrays of equal length. Static
// storage starts the slots as null, meaning no class object made yet.
std::atomic<ClassFactory*> g_classObjects[sizeof(kClasses) / sizeof(kClasses[0])];
constexpr ClassObjectCache kClassTable(kClasses, g_classObjects);

}  // namespace

const ClassObjectCache& ModuleClasses() { return kClassTable; }

}  // namespace vx

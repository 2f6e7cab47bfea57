/*
 * Ties each class identifier the module can create to its creating function, name and registrar
 * script, and shares one cache of class objects over that table through ModuleClasses.
 */
#include "tiff/server/class_table.h"

#include "tiff/export/tiff_export.h"
#include "tiff/import/tiff_image_import.h"
#include "tiff/pages/tiff_prop.h"
#include "tiff/server/resource_ids.h"

namespace vx {

namespace {

// In registration order, each with its registrar script's resource id.
const ClassEntry kClasses[] = {
    {&CLSID_TiffImageImportCreator, &CreateInstanceOf<TiffImageImportCreator>,
     "TiffImageImportCreator", IDR_TIFF_IMAGE_IMPORT_CREATOR},
    {&CLSID_TiffExport, &CreateInstanceOf<TiffExport>, "TiffExport", IDR_TIFF_EXPORT},
    {&CLSID_TiffProp, &CreateInstanceOf<TiffProp>, "TiffProp", IDR_TIFF_PROP},
};

// One slot per entry of kClasses, sized from it so that the two stay in step; all start null.
std::atomic<ClassFactory*> g_classObjects[sizeof(kClasses) / sizeof(kClasses[0])];
constexpr ClassObjectCache kClassTable(kClasses, g_classObjects);

}  // namespace

const ClassObjectCache& ModuleClasses() { return kClassTable; }

}  // namespace vx

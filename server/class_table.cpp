/*
 * Binds each creatable class identifier to the function that makes its instances, its name and the
 * resource id of its registrar script. The entries sit in a constant array, and a parallel array
 * of atomic pointers holds the class objects. A cache object joins the two, and callers reach it
 * only through ModuleClasses. A new class needs just one more entry here, as the second array
 * takes its length from the first.
 */
#include "server/class_table.h"

#include "export/bmp/bitmap_export.h"
#include "export/jpeg/jpeg_export.h"
#include "export/png/png_export.h"
#include "export/tga/targa_export.h"
#include "import/bmp/bitmap_image_import.h"
#include "import/jpeg/jpeg_image_import.h"
#include "import/png/png_image_import.h"
#include "import/tga/targa_image_import.h"
#include "pages/bitmap_prop.h"
#include "pages/jpeg_prop.h"
#include "pages/png_prop.h"
#include "pages/targa_prop.h"
#include "query/image_export_query.h"
#include "query/image_import_query.h"
#include "server/resource_ids.h"

namespace vx {

namespace {

// In registration order, each with its registrar script's resource id.
const ClassEntry kClasses[] = {
    {&CLSID_TargaImageImportCreator, &CreateInstanceOf<TargaImageImportCreator>,
     "TargaImageImportCreator", IDR_TARGA_IMAGE_IMPORT_CREATOR},
    {&CLSID_BitmapImageImportCreator, &CreateInstanceOf<BitmapImageImportCreator>,
     "BitmapImageImportCreator", IDR_BITMAP_IMAGE_IMPORT_CREATOR},
    {&CLSID_PngImageImportCreator, &CreateInstanceOf<PngImageImportCreator>,
     "PngImageImportCreator", IDR_PNG_IMAGE_IMPORT_CREATOR},
    {&CLSID_JpegImageImportCreator, &CreateInstanceOf<JpegImageImportCreator>,
     "JpegImageImportCreator", IDR_JPEG_IMAGE_IMPORT_CREATOR},
    {&CLSID_ImageImportQuery, &CreateInstanceOf<ImageImportQuery>, "ImageImportQuery",
     IDR_IMAGE_IMPORT_QUERY},
    {&CLSID_TargaExport, &CreateInstanceOf<TargaExport>, "TargaExport", IDR_TARGA_EXPORT},
    {&CLSID_TargaProp, &CreateInstanceOf<TargaProp>, "TargaProp", IDR_TARGA_PROP},
    {&CLSID_ImageExportQuery, &CreateInstanceOf<ImageExportQuery>, "ImageExportQuery",
     IDR_IMAGE_EXPORT_QUERY},
    {&CLSID_BitmapExport, &CreateInstanceOf<BitmapExport>, "BitmapExport", IDR_BITMAP_EXPORT},
    {&CLSID_BitmapProp, &CreateInstanceOf<BitmapProp>, "BitmapProp", IDR_BITMAP_PROP},
    {&CLSID_JpegExport, &CreateInstanceOf<JpegExport>, "JpegExport", IDR_JPEG_EXPORT},
    {&CLSID_JpegProp, &CreateInstanceOf<JpegProp>, "JpegProp", IDR_JPEG_PROP},
    {&CLSID_PngExport, &CreateInstanceOf<PngExport>, "PngExport", IDR_PNG_EXPORT},
    {&CLSID_PngProp, &CreateInstanceOf<PngProp>, "PngProp", IDR_PNG_PROP},
};
// Static storage starts these pointers at null, so no class object exists at load. Destroying an
// atomic pointer releases nothing, so cached objects need an explicit Release.
std::atomic<ClassFactory*> g_classObjects[sizeof(kClasses) / sizeof(kClasses[0])];
// Being constexpr, the table is ready before any dynamic initialisation runs, so other static
// objects may use it while they are being constructed.
constexpr ClassObjectCache kClassTable(kClasses, g_classObjects);

}  // namespace

const ClassObjectCache& ModuleClasses() { return kClassTable; }

}  // namespace vx

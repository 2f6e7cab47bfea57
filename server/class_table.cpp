#include "server/class_table.h"

#include <atomic>
#include <mutex>
#include <new>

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

namespace vx {

namespace {

// In registration order; each script id is the class's REGISTRY resource.
const ClassEntry kClasses[] = {
    {&CLSID_TargaImageImportCreator, &CreateInstanceOf<TargaImageImportCreator>,
     "TargaImageImportCreator", 101},
    {&CLSID_BitmapImageImportCreator, &CreateInstanceOf<BitmapImageImportCreator>,
     "BitmapImageImportCreator", 102},
    {&CLSID_PngImageImportCreator, &CreateInstanceOf<PngImageImportCreator>,
     "PngImageImportCreator", 106},
    {&CLSID_JpegImageImportCreator, &CreateInstanceOf<JpegImageImportCreator>,
     "JpegImageImportCreator", 103},
    {&CLSID_ImageImportQuery, &CreateInstanceOf<ImageImportQuery>, "ImageImportQuery", 104},
    {&CLSID_TargaExport, &CreateInstanceOf<TargaExport>, "TargaExport", 107},
    {&CLSID_TargaProp, &CreateInstanceOf<TargaProp>, "TargaProp", 111},
    {&CLSID_ImageExportQuery, &CreateInstanceOf<ImageExportQuery>, "ImageExportQuery", 115},
    {&CLSID_BitmapExport, &CreateInstanceOf<BitmapExport>, "BitmapExport", 118},
    {&CLSID_BitmapProp, &CreateInstanceOf<BitmapProp>, "BitmapProp", 122},
    {&CLSID_JpegExport, &CreateInstanceOf<JpegExport>, "JpegExport", 124},
    {&CLSID_JpegProp, &CreateInstanceOf<JpegProp>, "JpegProp", 128},
    {&CLSID_PngExport, &CreateInstanceOf<PngExport>, "PngExport", 130},
    {&CLSID_PngProp, &CreateInstanceOf<PngProp>, "PngProp", 134},
};
constexpr size_t kClassCount = sizeof(kClasses) / sizeof(kClasses[0]);

std::atomic<ClassFactory*> g_cache[kClassCount];
std::mutex g_classTableLock;

}  // namespace

const ClassEntry* ClassTable() { return kClasses; }
size_t ClassTableSize() { return kClassCount; }

const ClassEntry* FindClassEntry(REFCLSID clsid) {
  for (const ClassEntry& entry : kClasses) {
    if (*entry.clsid == clsid) return &entry;
  }
  return nullptr;
}

ClassFactory* CachedClassObject(REFCLSID clsid) {
  const ClassEntry* entry = FindClassEntry(clsid);
  if (entry == nullptr) return nullptr;
  std::atomic<ClassFactory*>& slot = g_cache[entry - kClasses];
  if (ClassFactory* cached = slot.load(std::memory_order_acquire)) return cached;
  std::lock_guard<std::mutex> lock(g_classTableLock);
  ClassFactory* cached = slot.load(std::memory_order_relaxed);
  if (cached == nullptr) {
    cached = new (std::nothrow) ClassFactory(entry->create);
    slot.store(cached, std::memory_order_release);
  }
  return cached;
}

void ReleaseClassObjects() {
  for (auto& slot : g_cache) {
    if (ClassFactory* cached = slot.exchange(nullptr)) cached->Release();
  }
}

}  // namespace vx

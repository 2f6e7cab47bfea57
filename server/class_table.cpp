#include "server/class_table.h"

#include <atomic>
#include <mutex>
#include <new>

#include "import/bmp/bitmap_image_import.h"

namespace vx {

namespace {

const ClassEntry kClasses[] = {
    {&CLSID_BitmapImageImportCreator, &CreateInstanceOf<BitmapImageImportCreator>,
     "BitmapImageImportCreator"},
};
constexpr size_t kClassCount = sizeof(kClasses) / sizeof(kClasses[0]);

std::atomic<ClassFactory*> g_cache[kClassCount];
std::mutex g_classTableLock;

}  // namespace

const ClassEntry* ClassTable() { return kClasses; }
size_t ClassTableSize() { return kClassCount; }

ClassFactory* CachedClassObject(REFCLSID clsid) {
  for (size_t i = 0; i < kClassCount; ++i) {
    if (*kClasses[i].clsid != clsid) continue;
    if (ClassFactory* cached = g_cache[i].load(std::memory_order_acquire)) return cached;
    std::lock_guard<std::mutex> lock(g_classTableLock);
    ClassFactory* cached = g_cache[i].load(std::memory_order_relaxed);
    if (cached == nullptr) {
      cached = new (std::nothrow) ClassFactory(kClasses[i].create);
      g_cache[i].store(cached, std::memory_order_release);
    }
    return cached;
  }
  return nullptr;
}

void ReleaseClassObjects() {
  for (auto& slot : g_cache) {
    if (ClassFactory* cached = slot.exchange(nullptr)) cached->Release();
  }
}

}  // namespace vx

/*
 * Keeps the two process-wide format lists and the environment that supplies their registry and
 * categories. Acquire looks at the published pointer first, takes the lock when it is null and
 * then looks again, because another thread may have finished the build meanwhile.
 */
#include "query/shared_format_list.h"

#include "query/query_environment.h"
#include "vximgio/vximgio.h"

namespace vx {

const FormatList* SharedFormatList::Acquire(CategoryApi& categories, RegistryApi& registry) {
  if (const FormatList* list = Get()) return list;
  std::lock_guard<std::mutex> guard(lock_);
  if (const FormatList* list = Get()) return list;
  try {
    auto list = std::make_unique<FormatList>();
    list->categoryId = category_;
    // The members and each member's values from one registration.
    const RegistryApi::Snapshot snapshot(registry);
    BuildFormatList(*list, categories, registry);
    // Ownership moves after the build has succeeded, so a throw leaves owned_ and published_ as
    // they were and the next call starts over.
    owned_ = std::move(list);
  } catch (...) {
    return nullptr;
  }
  // The release store pairs with the acquire load in Get, so a thread that sees the pointer also
  // sees the finished list.
  published_.store(owned_.get(), std::memory_order_release);
  return owned_.get();
}

void SharedFormatList::Reset() {
  std::lock_guard<std::mutex> guard(lock_);
  published_.store(nullptr);
  owned_.reset();
}

namespace {
SharedFormatList g_exportFormats(CATID_ImageExport);
SharedFormatList g_importFormats(CATID_ImageImport);

QueryEnvironment SystemEnvironment() {
  return {&SystemRegistry(), &SystemCategories(), &SystemClasses(), &SystemFrame()};
}
QueryEnvironment g_environment = SystemEnvironment();
}  // namespace

SharedFormatList& ExportFormats() { return g_exportFormats; }
SharedFormatList& ImportFormats() { return g_importFormats; }

const QueryEnvironment& CurrentQueryEnvironment() { return g_environment; }

void SetQueryEnvironmentForTesting(const QueryEnvironment* environment) {
  g_environment = environment != nullptr ? *environment : SystemEnvironment();
  g_exportFormats.Reset();
  g_importFormats.Reset();
}

}  // namespace vx

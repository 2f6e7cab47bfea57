/*
 * Routes a resource request by its type: strings, dialog data and dialog templates each have their
 * own source, and other types are searched for among the embedded entries. Results point at the
 * stored data, not at copies, so callers must not free them.
 */
#include "object/module_resource_table.h"

#include <cstring>

namespace vx {

namespace {

const BYTE* Found(const void* data, DWORD bytes, DWORD* size) {
  if (size != nullptr) *size = data != nullptr ? bytes : 0;
  return static_cast<const BYTE*>(data);
}

const BYTE* LookUpString(const ModuleResourceTable& table, UINT id, DWORD* size) {
  for (size_t i = 0; i < table.stringCount; ++i) {
    const StringResource& entry = table.strings[i];
    if (entry.id == id) {
      // The count leaves out the terminating zero: "Open" gives 4.
      return Found(entry.text, static_cast<DWORD>(std::strlen(entry.text)), size);
    }
  }
  return nullptr;
}

}  // namespace

const ModuleResource* FindEmbeddedResource(const ModuleResourceTable& table, const char* type,
                                           UINT id) {
  if (type == nullptr) return nullptr;
  for (size_t i = 0; i < table.embeddedCount; ++i) {
    const ModuleResource& r = table.embedded[i];
    if (r.id == id && std::strcmp(r.type, type) == 0) return &r;
  }
  return nullptr;
}

const BYTE* LookUpModuleResource(const ModuleResourceTable& table, const char* type, UINT id,
                                 DWORD* size) {
  // Cleared first, because the early returns and a failed string search do not touch it.
  if (size != nullptr) *size = 0;
  if (type == nullptr) return nullptr;
  if (std::strcmp(type, RT_STRING) == 0) return LookUpString(table, id, size);
  if (std::strcmp(type, RT_DLGINIT) == 0) {
    if (table.findDialogInit == nullptr) return nullptr;
    DWORD bytes = 0;
    // A local count lets the caller pass a null size although the callback gets a valid pointer.
    const BYTE* data = table.findDialogInit(id, &bytes);
    return Found(data, bytes, size);
  }
  if (std::strcmp(type, RT_DIALOG) == 0) {
    const DialogTemplate* dialog = table.findDialog != nullptr ? table.findDialog(id) : nullptr;
    // The count covers the DialogTemplate structure alone, not the items it points to.
    return Found(dialog, sizeof(DialogTemplate), size);
  }
  const ModuleResource* found = FindEmbeddedResource(table, type, id);
  return found != nullptr ? Found(found->data, found->size, size) : nullptr;
}

}  // namespace vx

#include "server/module_resources.h"

#include <cstring>

#include "pages/page_dialogs.h"
#include "server/module_export.h"

namespace vx {

namespace {

struct StringEntry {
  UINT id;
  const char* text;
};

// The string table: the project name and the settings pages' titles, help files and doc
// strings.
constexpr StringEntry kStrings[] = {
    {IDS_PROJNAME, "vximgio"},
    {IDS_TITLE_TARGAPROP, "&Targa"},
    {IDS_HELPFILE_TARGAPROP, "vximgio.hlp"},
    {IDS_DOCSTRING_TARGAPROP, "Your Help String"},
    {IDS_TITLE_BITMAPPROP, "&Bitmap"},
    {IDS_HELPFILE_BITMAPPROP, "vximgio.hlp"},
    {IDS_DOCSTRING_BITMAPPROP, "Your Help String"},
    {IDS_TITLE_JPEGPROP, "&Jpeg"},
    {IDS_HELPFILE_JPEGPROP, "vximgio.hlp"},
    {IDS_DOCSTRING_JPEGPROP, "Your Help String"},
    {IDS_TITLE_PNGPROP, "&Png"},
    {IDS_HELPFILE_PNGPROP, "vximgio.hlp"},
    {IDS_DOCSTRING_PNGPROP, "Your Help String"},
};

}  // namespace

const ModuleResource* FindModuleResource(const char* type, UINT id) {
  if (type == nullptr) return nullptr;
  for (size_t i = 0; i < kEmbeddedResourceCount; ++i) {
    const ModuleResource& r = kEmbeddedResources[i];
    if (r.id == id && std::strcmp(r.type, type) == 0) return &r;
  }
  return nullptr;
}

}  // namespace vx

VX_EXPORT const BYTE* ComrtModuleResource(const char* type, UINT id, DWORD* size) {
  if (size != nullptr) *size = 0;
  if (type == nullptr) return nullptr;
  if (std::strcmp(type, RT_STRING) == 0) {
    for (const auto& entry : vx::kStrings) {
      if (entry.id != id) continue;
      if (size != nullptr) *size = static_cast<DWORD>(std::strlen(entry.text));
      return reinterpret_cast<const BYTE*>(entry.text);
    }
    return nullptr;
  }
  if (std::strcmp(type, RT_DLGINIT) == 0) {
    DWORD bytes = 0;
    const BYTE* data = vx::FindPageDialogInit(id, &bytes);
    if (size != nullptr) *size = bytes;
    return data;
  }
  if (std::strcmp(type, RT_DIALOG) == 0) {
    const DialogTemplate* dialog = vx::FindPageDialog(id);
    if (dialog == nullptr) return nullptr;
    if (size != nullptr) *size = sizeof(DialogTemplate);
    return reinterpret_cast<const BYTE*>(dialog);
  }
  const vx::ModuleResource* found = vx::FindModuleResource(type, id);
  if (found == nullptr) return nullptr;
  if (size != nullptr) *size = found->size;
  return found->data;
}

/*
 * Gathers the embedded resources, the strings and the dialog finder into one table, from which the
 * exported function answers lookups.
 */
#include "webgif/server/module_resources.h"

#include "object/module_export.h"
#include "webgif/pages/webp_page_dialog.h"
#include "webgif/server/resource_ids.h"

namespace vx {

namespace {

// The string table: the project name and the WebP page's title, help file and doc string.
constexpr StringResource kStrings[] = {
    {IDS_PROJNAME, "vximgio-webgif"},
    {IDS_TITLE_WEBPPROP, "&WebP"},
    {IDS_HELPFILE_WEBPPROP, "vximgio.hlp"},
    {IDS_DOCSTRING_WEBPPROP, "WebP export settings"},
};

}  // namespace

const ModuleResourceTable& ModuleResources() {
  // Built on the first call, which the language guards against concurrent callers; later calls
  // return the same table.
  static const ModuleResourceTable table = {kEmbeddedResources,
                                            kEmbeddedResourceCount,
                                            kStrings,
                                            sizeof(kStrings) / sizeof(kStrings[0]),
                                            &FindWebpPageDialog,
                                            nullptr};
  return table;
}

}  // namespace vx

// Stands outside the namespace and adds only the module's own table to the caller's arguments.
VX_EXPORT const BYTE* ComrtModuleResource(const char* type, UINT id, DWORD* size) {
  return vx::LookUpModuleResource(vx::ModuleResources(), type, id, size);
}

/*
 * Gathers the module's embedded resources, strings and dialog lookup in one table and answers
 * resource requests from it through an exported function.
 */
#include "tiff/server/module_resources.h"

#include "object/module_export.h"
#include "tiff/pages/tiff_page_dialog.h"
#include "tiff/server/resource_ids.h"

namespace vx {

namespace {

// The string table: the project name and the TIFF page's title, help file and doc string.
constexpr StringResource kStrings[] = {
    {IDS_PROJNAME, "vximgio-tiff"},
    {IDS_TITLE_TIFFPROP, "T&IFF"},
    {IDS_HELPFILE_TIFFPROP, "vximgio.hlp"},
    {IDS_DOCSTRING_TIFFPROP, "TIFF export settings"},
};

}  // namespace

// The table is built on the first call and then shared; as a function-local static its
// initialisation is safe when threads race to it.
const ModuleResourceTable& ModuleResources() {
  static const ModuleResourceTable table = {kEmbeddedResources,
                                            kEmbeddedResourceCount,
                                            kStrings,
                                            sizeof(kStrings) / sizeof(kStrings[0]),
                                            &FindTiffPageDialog,
                                            nullptr};
  return table;
}

}  // namespace vx

VX_EXPORT const BYTE* ComrtModuleResource(const char* type, UINT id, DWORD* size) {
  return vx::LookUpModuleResource(vx::ModuleResources(), type, id, size);
}

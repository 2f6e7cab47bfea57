/*
 * Gathers the module's embedded resources, a constant string table and the two page dialog lookup
 * functions into one table, which callers get by reference.
 */
#include "server/module_resources.h"

#include "pages/page_dialogs.h"
#include "server/resource_ids.h"

namespace vx {

namespace {

// The string table: the project name and the settings pages' titles, help files and doc
// strings.
constexpr StringResource kStrings[] = {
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

const ModuleResourceTable& ModuleResources() {
  // Initialised no later than the first call, so code running during another file's static
  // initialisation still gets a filled table. The string count follows the array, 13 rows as it
  // stands.
  static const ModuleResourceTable table = {
      kEmbeddedResources, kEmbeddedResourceCount, kStrings, sizeof(kStrings) / sizeof(kStrings[0]),
      &FindPageDialog,    &FindPageDialogInit};
  return table;
}

}  // namespace vx

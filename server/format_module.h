// What a format module tells the kit about itself. A module defines, once,
//   const vx::FormatModule& vx::ThisModule();
// returning its description: the module server (class table, proxy/stub, memberships of the
// image categories) and its resources (embedded files, string table, dialogs). The kit's entry
// points serve it: DllGetClassObject, DllCanUnloadNow, DllRegisterServer, DllUnregisterServer
// and ComrtModuleResource, the module's only exports.
#pragma once

#include "object/module_resource_table.h"
#include "object/module_server.h"
#include "vximgio/vximgio.h"

namespace vx {

// The string table's entry for the module's name; the module's other strings take other ids.
enum ModuleStringId : UINT {
  IDS_PROJNAME = 100,
};

// The image categories' descriptions. Registering a member writes its category's description
// again, so every module gives these same words.
inline constexpr const char16_t* kImageImportCategory = u"ZUZavez Import Component Category";
inline constexpr const char16_t* kImageExportCategory = u"ZUZavez Export Component Category";

// An importer creator's membership of CATID_ImageImport.
constexpr CategoryMember ImportMember(const CLSID& creator) {
  return {&creator, &CATID_ImageImport, kImageImportCategory};
}
// An exporter's membership of CATID_ImageExport.
constexpr CategoryMember ExportMember(const CLSID& exporter) {
  return {&exporter, &CATID_ImageExport, kImageExportCategory};
}

class FormatModule {
 public:
  // Keeps copies of both. Defined beside the entry points, so that a module that describes
  // itself links them too.
  FormatModule(const ModuleServer& server, const ModuleResourceTable& resources);
  FormatModule(const FormatModule&) = delete;
  FormatModule& operator=(const FormatModule&) = delete;

  const ModuleServer& server() const { return server_; }
  const ModuleResourceTable& resources() const { return resources_; }

 private:
  ModuleServer server_;
  ModuleResourceTable resources_;
};

// The module's own description, defined by the module.
const FormatModule& ThisModule();

}  // namespace vx

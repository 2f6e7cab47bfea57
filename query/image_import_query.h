// ImageImportQuery: the import formats' filter string and the importer for a chosen file.
#pragma once

#include "object/com_object.h"
#include "vximgio/vximgio.h"

namespace vx {

struct FormatList;

class ImageImportQuery : public ObjectRoot, public IZUZavezImportQuery {
 public:
  static constexpr CountModel kCountModel = CountModel::Atomic;

  // Builds or reuses the process's import list (E_FAIL when it cannot be built), then
  // aggregates the free-threaded marshaler.
  HRESULT FinalConstruct();
  void* FindInterface(REFIID riid);

  HRESULT GetImportFilterString(BSTR* filter) override;
  HRESULT GetImportObject(BSTR fileName, LONG filterIndex, IZUZavezImport** ppImageImport) override;

 private:
  const FormatList* formats_ = nullptr;
};

}  // namespace vx

/*
 * Gives a host the import side of the formats: the filter string and an importer for one file.
 * FinalConstruct borrows the process's shared list, and the other methods rely on it being set.
 * The registered classes are asked for IZUZavezImportCreator, so GetImportObject first obtains a
 * creator and then has it make the importer.
 */
#include "query/image_import_query.h"

#include "comrt/com_ptr.h"
#include "query/query_environment.h"
#include "query/shared_format_list.h"

namespace vx {

HRESULT ImageImportQuery::FinalConstruct() {
  const QueryEnvironment& env = CurrentQueryEnvironment();
  formats_ = ImportFormats().Acquire(*env.categories, *env.registry);
  if (formats_ == nullptr) return E_FAIL;
  return AggregateFreeThreadedMarshaler();
}

void* ImageImportQuery::FindInterface(REFIID riid) {
  return riid == IID_IZUZavezImportQuery ? static_cast<IZUZavezImportQuery*>(this) : nullptr;
}

HRESULT ImageImportQuery::GetImportFilterString(BSTR* filter) {
  if (filter == nullptr) return E_POINTER;
  return BuildFilterString(*formats_, true, filter);
}

HRESULT ImageImportQuery::GetImportObject(BSTR fileName, LONG filterIndex,
                                          IZUZavezImport** ppImageImport) {
  ClassApi& classes = *CurrentQueryEnvironment().classes;
  const auto& records = formats_->records;
  comrt::ComPtr<IZUZavezImportCreator> creator;
  // Index 0 is the all-formats entry; k >= 1 names records[k - 1].
  if (filterIndex >= 1 && static_cast<size_t>(filterIndex - 1) < records.size()) {
    // Index 2 picks records[1]. A class that cannot be created falls through to the choice by
    // extension, but once a creator exists its answer is final.
    if (SUCCEEDED(classes.Create(records[filterIndex - 1].clsid, IID_IZUZavezImportCreator,
                                 creator.PutVoid()))) {
      return creator->Create(fileName, ppImageImport);
    }
  }
  const HRESULT hr =
      CreateByExtension(*formats_, fileName, IID_IZUZavezImportCreator, creator.PutVoid(), classes);
  if (FAILED(hr)) return hr;
  return creator->Create(fileName, ppImageImport);
}

}  // namespace vx

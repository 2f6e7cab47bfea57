// The formats of one component category, read from the registry once per process, and the
// rules built on them: the file-dialog filter string and the choice of a class by extension.
#pragma once

#include <string>
#include <vector>

#include "comrt/base.h"
#include "platform/com/registry_api.h"

namespace vx {

// One member class: its display name (at most 128 characters) and extensions (each at most 8,
// without the dot), in the registry's enumeration order.
struct FormatRecord {
  CLSID clsid = GUID_NULL;
  std::u16string filterName;
  std::vector<std::u16string> extensions;
};

struct FormatList {
  CATID categoryId = GUID_NULL;
  std::vector<FormatRecord> records;  // in the category's enumeration order
};

// Appends a record per member class of list.categoryId; throws Errors values. One badly
// registered member ends the whole build.
void BuildFormatList(FormatList& list, CategoryApi& categories, RegistryApi& registry);

// Fills one record from CLSID\{clsid}\Filter and \Extension; throws Errors values.
void ReadFormatRecord(FormatRecord& record, REFCLSID clsid, RegistryApi& registry);

// "*.a;*.b" for the record's extensions.
void AppendPatternList(const FormatRecord& record, std::u16string& text);

// The '|'-separated filter string, led by an "Image files (" entry when withAll is set.
// E_POINTER for a null result, E_NOTIMPL for an empty list, E_OUTOFMEMORY.
HRESULT BuildFilterString(const FormatList& list, bool withAll, BSTR* result);

// Creates the class of the first record listing fileName's extension (the text after the
// last '.', compared without regard to ASCII case). E_POINTER for a null name, E_INVALIDARG
// for a name without '.', E_NOTIMPL when no record lists it, else the creation's result.
HRESULT CreateByExtension(const FormatList& list, const OLECHAR* fileName, REFIID iid,
                          void** ppObject, ClassApi& classes);

}  // namespace vx

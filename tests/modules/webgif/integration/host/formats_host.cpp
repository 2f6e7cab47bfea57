// Prints, one a line, the import and export filter strings of the queries and the class
// identifiers in CATID_ImageImport and CATID_ImageExport, as a host started afresh finds them;
// "-" for each filter string when the queries are not registered.
#include <cstdio>
#include <string>

#include "comrt/bstr.h"
#include "comrt/com_ptr.h"
#include "comrt/comcat.h"
#include "comrt/comrt.h"
#include "vximgio/vximgio.h"

namespace {

std::string Narrow(const char16_t* text) {
  std::string out;
  for (const char16_t* p = text; p != nullptr && *p != 0; ++p) out.push_back(static_cast<char>(*p));
  return out;
}

std::string Members(ICatInformation* info, CATID category) {
  comrt::ComPtr<IEnumGUID> members;
  if (FAILED(info->EnumClassesOfCategories(1, &category, 0, nullptr, members.Put()))) return "-";
  std::string line;
  CLSID clsid{};
  ULONG fetched = 0;
  while (members->Next(1, &clsid, &fetched) == S_OK) {
    OLECHAR text[40];
    StringFromGUID2(clsid, text, 40);
    line += (line.empty() ? "" : " ") + Narrow(text);
  }
  return line;
}

}  // namespace

int main() {
  comrt::ComPtr<IZUZavezImportQuery> importQuery;
  comrt::ComPtr<IZUZavezExportQuery> exportQuery;
  comrt::ComPtr<ICatInformation> info;
  if (FAILED(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_ALL,
                              IID_ICatInformation, info.PutVoid()))) {
    return 1;
  }
  if (SUCCEEDED(CoCreateInstance(CLSID_ImageImportQuery, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_IZUZavezImportQuery, importQuery.PutVoid())) &&
      SUCCEEDED(CoCreateInstance(CLSID_ImageExportQuery, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_IZUZavezExportQuery, exportQuery.PutVoid()))) {
    comrt::Bstr importFilter, exportFilter;
    importQuery->GetImportFilterString(importFilter.Put());
    exportQuery->GetExportFilterString(exportFilter.Put());
    std::printf("%s\n%s\n", Narrow(importFilter.Get()).c_str(), Narrow(exportFilter.Get()).c_str());
  } else {
    std::printf("-\n-\n");
  }
  std::printf("%s\n%s\n", Members(info.Get(), CATID_ImageImport).c_str(),
              Members(info.Get(), CATID_ImageExport).c_str());
  return 0;
}

// Lists the export formats through the installed headers and runtime; exits 0 when the
// registered module answers.
#include <cstdio>

#include "comrt/bstr.h"
#include "comrt/com.h"
#include "comrt/com_ptr.h"
#include "vximgio/vximgio.h"

int main() {
  comrt::ComPtr<IZUZavezExportQuery> query;
  const HRESULT hr = CoCreateInstance(CLSID_ImageExportQuery, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IZUZavezExportQuery, query.PutVoid());
  if (FAILED(hr)) {
    std::fprintf(stderr, "consumer: cannot create the export query (0x%08X)\n",
                 static_cast<unsigned>(hr));
    return 1;
  }
  comrt::Bstr filter;
  if (FAILED(query->GetExportFilterString(filter.Put())) || filter.Length() == 0) return 1;
  std::printf("consumer: %u characters of export filter\n", filter.Length());
  return 0;
}

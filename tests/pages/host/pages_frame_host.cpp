// Opens the export query's frame for every format over a storage file, as a host's
// "export settings" command would: pages_frame_host <storage file> <result file>.
#include <cstdio>
#include <string>

#include "comrt/com_ptr.h"
#include "comrt/comrt.h"
#include "comrt/storage.h"
#include "vximgio/vximgio.h"

namespace {

// Opens the export frame for all formats over a storage file and records the resulting HRESULT in
// a text file. Configure holds the storage and the query in local ComPtrs, so both are released
// before main calls CoUninitialize.
std::u16string Wide(const char* text) {
  std::u16string out;
  // The cast keeps a byte above 127 from being sign-extended: 0xE9 becomes 0x00E9, not 0xFFE9.
  for (const char* p = text; *p != 0; ++p) out.push_back(static_cast<unsigned char>(*p));
  return out;
}

HRESULT Configure(const char* storagePath) {
  comrt::ComPtr<IStorage> storage;
  // STGM_CREATE replaces an existing file, so each run starts from an empty storage.
  HRESULT hr = ComrtStgCreateStorageFile(Wide(storagePath).c_str(), STGM_READWRITE | STGM_CREATE,
                                         storage.Put());
  if (FAILED(hr)) return hr;
  comrt::ComPtr<IZUZavezExportQuery> query;
  hr = CoCreateInstance(CLSID_ImageExportQuery, nullptr, CLSCTX_INPROC_SERVER,
                        IID_IZUZavezExportQuery, query.PutVoid());
  if (FAILED(hr)) return hr;
  return query->ConfigureExport(nullptr, -1, storage.Get());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <storage file> <result file>\n", argv[0]);
    return 2;
  }
  CoInitializeEx(nullptr, 0);
  const HRESULT hr = Configure(argv[1]);
  CoUninitialize();
  std::FILE* result = std::fopen(argv[2], "w");
  if (result == nullptr) return 1;
  // The code is written for failures too; the exit status is 2 for wrong arguments and 1 for a
  // failed call or an unwritable result file.
  std::fprintf(result, "hr=%08X\n", static_cast<unsigned>(hr));
  std::fclose(result);
  return SUCCEEDED(hr) ? 0 : 1;
}

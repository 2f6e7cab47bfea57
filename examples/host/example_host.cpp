// A minimal host: lists the formats, imports an image and exports it with one setting.
//
//   example_host INPUT OUTPUT.jpg
//
// The module must be registered (vximgio register, or comrt-regsvr libvximgio.so).
#include <cstdio>
#include <string>
#include <vector>

#include "comrt/bstr.h"
#include "comrt/com.h"
#include "comrt/com_ptr.h"
#include "vximgio/vximgio.h"

namespace {

std::u16string Wide(const char* text) {
  std::u16string out;
  // Going through unsigned char keeps bytes from 0x80 up from being sign-extended: 0xE9 becomes
  // 0x00E9, not 0xFFE9. Each byte becomes one unit, so UTF-8 sequences are not decoded.
  for (const char* p = text; *p != 0; ++p)
    out += static_cast<char16_t>(static_cast<unsigned char>(*p));
  return out;  // ASCII names are enough for an example
}

std::string Narrow(std::u16string_view text) {
  std::string out;
  // Replaces each UTF-16 unit outside ASCII with one question mark, so a surrogate pair prints as
  // two.
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// Returns the exit status 1, so that main can report and leave in one statement; wrong usage exits
// with 2 instead.
int Fail(const char* what, HRESULT hr) {
  std::fprintf(stderr, "example_host: %s failed (0x%08X)\n", what, static_cast<unsigned>(hr));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: example_host INPUT OUTPUT.jpg\n");
    return 2;
  }
  // COM has to be initialised on this thread before the first CoCreateInstance.
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  int rc = 0;
  {
    // The block holds every interface pointer and string, so that they are released before
    // CoUninitialize runs below.
    comrt::ComPtr<IZUZavezImportQuery> importQuery;
    comrt::ComPtr<IZUZavezExportQuery> exportQuery;
    HRESULT hr = CoCreateInstance(CLSID_ImageImportQuery, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IZUZavezImportQuery, importQuery.PutVoid());
    if (FAILED(hr)) return Fail("creating the import query", hr);
    hr = CoCreateInstance(CLSID_ImageExportQuery, nullptr, CLSCTX_INPROC_SERVER,
                          IID_IZUZavezExportQuery, exportQuery.PutVoid());
    if (FAILED(hr)) return Fail("creating the export query", hr);

    comrt::Bstr filter;
    importQuery->GetImportFilterString(filter.Put());
    std::printf("import formats: %s\n", Narrow(filter.View()).c_str());
    exportQuery->GetExportFilterString(filter.Put());
    std::printf("export formats: %s\n", Narrow(filter.View()).c_str());

    comrt::Bstr input(Wide(argv[1]));
    comrt::ComPtr<IZUZavezImport> image;
    // This yields an object for the one file; its dimensions are asked for first, because the
    // caller supplies the pixel buffer and must know its size.
    hr = importQuery->GetImportObject(input.Get(), 0, image.Put());  // 0: the extension decides
    if (FAILED(hr)) return Fail("opening the input", hr);
    LONG width = 0, height = 0;
    image->GetDimensions(&width, &height);
    // Four bytes per pixel, multiplied in size_t so that the product does not overflow a 32-bit
    // LONG: 640 x 480 needs 1,228,800 bytes. Import is told the same size.
    std::vector<BYTE> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    hr = image->Import(pixels.data(), static_cast<LONG>(pixels.size()));
    if (FAILED(hr)) return Fail("reading the input", hr);
    std::printf("imported %ld x %ld\n", static_cast<long>(width), static_cast<long>(height));

    comrt::Bstr output(Wide(argv[2]));
    comrt::ComPtr<IZUZavezExport> exporter;
    hr = exportQuery->GetExportObject(output.Get(), -1, nullptr, exporter.Put());  // by extension
    if (FAILED(hr)) return Fail("choosing the exporter", hr);
    comrt::ComPtr<IJpegExportCtrl> jpeg;
    // The quality setting is optional. An exporter without this interface, as another output
    // extension may select, fails the query and the export goes on with its own settings. The
    // setting has to come before Export to affect the file.
    if (SUCCEEDED(exporter->QueryInterface(IID_IJpegExportCtrl, jpeg.PutVoid())))
      jpeg->put_Quality(90);
    // The buffer goes out just as Import filled it, with the same width and height and no
    // conversion between.
    hr = exporter->Export(output.Get(), width, height, pixels.data());
    if (FAILED(hr)) return Fail("writing the output", hr);
    std::printf("exported %s\n", argv[2]);
  }
  CoUninitialize();
  return rc;
}

// Whole JPEG import path (Create, every metadata question, perhaps a smaller size, then
// Import) over arbitrary file bytes.
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <string>

#include "comrt/com_ptr.h"
#include "core/formats/jpeg_error_manager.h"  // libjpeg, included after the runtime constants
#include "fuzz/support/image_fuzzing.h"
#include "import/jpeg/jpeg_image_import.h"

namespace {

// libjpeg keeps a whole-image coefficient buffer for progressive and multi-scan files, so a
// few hundred bytes that declare 60000 x 60000 ask for gigabytes at Create. Such inputs are
// skipped; everything below the shared cap goes the whole way.

struct QuietError {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

void QuietExit(j_common_ptr c) { std::longjmp(reinterpret_cast<QuietError*>(c->err)->jump, 1); }

// The declared size from the header, or 0 when libjpeg cannot read the header.
int64_t DeclaredPixels(const uint8_t* data, size_t size) {
  jpeg_decompress_struct d;
  QuietError err;
  d.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = QuietExit;
  err.pub.output_message = [](j_common_ptr) {};
  jpeg_create_decompress(&d);
  if (setjmp(err.jump) != 0) {
    jpeg_destroy_decompress(&d);
    return 0;
  }
  jpeg_mem_src(&d, data, static_cast<unsigned long>(size));
  jpeg_read_header(&d, TRUE);
  const int64_t pixels = static_cast<int64_t>(d.image_width) * d.image_height;
  jpeg_destroy_decompress(&d);
  return pixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0 && DeclaredPixels(data, size) > vxfuzz::kMaxPixels) return 0;
  static const std::string path = vxfuzz::TempPath("vx_jpeg_fuzz", ".jpg");
  if (!vxfuzz::WriteInput(path, data, size)) return 0;
  auto image = vxfuzz::CreateImport<vx::JpegImageImportCreator>(path);
  if (image) {
    vxfuzz::AskForMetadata(image.Get());
    vxfuzz::AskForDamage(image.Get());
    // CMYK through the file's own profile on every other input, as the command asks.
    comrt::ComPtr<IZUZavezImportColor> color;
    if (size % 2 == 1 && image->QueryInterface(IID_IZUZavezImportColor, color.PutVoid()) == S_OK)
      color->ConvertThroughProfile(1);
    vxfuzz::ImportExactly(image.Get(), vxfuzz::AskForScale(image.Get(), data, size));
    vxfuzz::AskForDamage(image.Get());
  }
  std::remove(path.c_str());
  return 0;
}

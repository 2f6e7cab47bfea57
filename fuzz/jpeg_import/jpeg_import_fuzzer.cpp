// Whole JPEG import path (Create, then Import) over arbitrary file bytes.
#include <unistd.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "comrt/bstr.h"
#include "core/formats/jpeg_error_manager.h"  // libjpeg, included after the runtime constants
#include "import/jpeg/jpeg_image_import.h"
#include "platform/wide_name.h"

namespace {

// libjpeg keeps a whole-image coefficient buffer for progressive and multi-scan files, so a
// few hundred bytes that declare 60000 x 60000 ask for gigabytes at Create. Such inputs are
// skipped; everything below the cap goes the whole way.
constexpr int64_t kMaxPixels = 1 << 22;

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

std::string TempPath() {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir != nullptr ? dir : "/tmp") + "/vx_jpeg_fuzz_" + std::to_string(getpid()) +
         ".jpg";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0 && DeclaredPixels(data, size) > kMaxPixels) return 0;
  static const std::string path = TempPath();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);

  comrt::ComPtr<IUnknown> holder;
  vx::JpegImageImportCreator* creator = nullptr;
  if (FAILED(
          (vx::CreateComObject<vx::JpegImageImportCreator, vx::JpegImageImportCreator::kCountModel>(
              holder, &creator))))
    return 0;
  comrt::Bstr name(vx::Utf8ToWide(path));
  IZUZavezImport* image = nullptr;
  if (creator->Create(name.Get(), &image) == S_OK) {
    LONG w = 0, h = 0;
    image->GetDimensions(&w, &h);
    // Exactly sized, so that a write past the last row is seen.
    std::vector<uint8_t> buffer(static_cast<size_t>(w) * h * 4);
    image->Import(buffer.data(), static_cast<LONG>(buffer.size()));
    image->Release();
  }
  std::remove(path.c_str());
  return 0;
}

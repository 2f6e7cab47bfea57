// Whole PNG import path on arbitrary bytes: Create, then Import into an exactly sized buffer.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "comrt/bstr.h"
#include "comrt/com_ptr.h"
#include "import/png/png_image_import.h"
#include "platform/wide_name.h"

namespace {

// Pictures above this many pixels are opened but not imported, to keep runs fast.
constexpr int64_t kMaxPixels = int64_t{1} << 22;

// Built on the first call and kept. The process id in the name keeps fuzzer processes that run
// side by side from overwriting each other's input.
const std::string& InputPath() {
  static const std::string path = (std::filesystem::temp_directory_path() /
                                   ("png_import_fuzz_" + std::to_string(getpid()) + ".png"))
                                      .string();
  return path;
}

bool WriteInput(const uint8_t* data, size_t size) {
  FILE* file = std::fopen(InputPath().c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
  // The close comes first so that it happens even after a short write. Buffered bytes may fail to
  // reach the disk only here, so its result counts too.
  return std::fclose(file) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!WriteInput(data, size)) return 0;
  comrt::ComPtr<IUnknown> holder;
  vx::PngImageImportCreator* creator = nullptr;
  if (vx::CreateComObject<vx::PngImageImportCreator, vx::CountModel::Atomic>(holder, &creator) !=
      S_OK) {
    return 0;
  }
  comrt::Bstr name(vx::Utf8ToWide(InputPath()));
  IZUZavezImport* raw = nullptr;
  if (creator->Create(name.Get(), &raw) != S_OK) return 0;
  auto image = comrt::ComPtr<IZUZavezImport>::Attach(raw);
  LONG width = 0;
  LONG height = 0;
  image->GetDimensions(&width, &height);
  // Widened before multiplying: 65536 x 65536 is 2^32, which a 32-bit product would lose.
  const int64_t pixels = int64_t{width} * height;
  // At the cap, 4194304 pixels make 16777216 bytes, so the byte count below fits a LONG. Zero and
  // negative sizes stop here, before the cast to size_t.
  if (width <= 0 || height <= 0 || pixels > kMaxPixels) return 0;
  const size_t bytes = static_cast<size_t>(pixels) * 4;
  std::unique_ptr<BYTE[]> buffer(new BYTE[bytes]);
  image->Import(buffer.get(), static_cast<LONG>(bytes));
  return 0;
}

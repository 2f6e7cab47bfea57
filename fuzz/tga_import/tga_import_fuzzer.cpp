// Whole Targa import path on arbitrary bytes: Create, then Import into an exactly sized buffer.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "comrt/bstr.h"
#include "comrt/com_ptr.h"
#include "import/tga/targa_image_import.h"
#include "platform/wide_name.h"

namespace {

// Pictures above this many pixels are opened but not imported, to keep runs fast.
constexpr int64_t kMaxPixels = int64_t{1} << 22;

const std::string& InputPath() {
  static const std::string path = (std::filesystem::temp_directory_path() /
                                   ("tga_import_fuzz_" + std::to_string(getpid()) + ".tga"))
                                      .string();
  return path;
}

bool WriteInput(const uint8_t* data, size_t size) {
  FILE* file = std::fopen(InputPath().c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!WriteInput(data, size)) return 0;
  comrt::ComPtr<IUnknown> holder;
  vx::TargaImageImportCreator* creator = nullptr;
  if (vx::CreateComObject<vx::TargaImageImportCreator, vx::CountModel::Atomic>(holder, &creator) !=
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
  const int64_t pixels = int64_t{width} * height;
  if (pixels > kMaxPixels) return 0;
  // Zero-sized pictures still run the import; they must write nothing.
  const size_t bytes = static_cast<size_t>(pixels) * 4;
  std::unique_ptr<BYTE[]> buffer(new BYTE[bytes == 0 ? 1 : bytes]);
  image->Import(buffer.get(), static_cast<LONG>(bytes));
  return 0;
}

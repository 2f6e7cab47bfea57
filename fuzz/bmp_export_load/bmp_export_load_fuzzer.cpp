// Arbitrary bytes as a BMP settings record: Load through a host stream over the bytes, then
// export a small picture with whatever setting resulted.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "comrt/bstr.h"
#include "comrt/com_ptr.h"
#include "export/bmp/bitmap_export.h"
#include "platform/wide_name.h"

namespace {

// Reads from an exactly sized copy of the input; S_FALSE for a short read.
class InputStream final : public IStream {
 public:
  InputStream(const uint8_t* data, size_t size) : bytes_(new uint8_t[size == 0 ? 1 : size]), size_(size) {
    if (size > 0) std::memcpy(bytes_.get(), data, size);
  }
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT Read(void* pv, ULONG cb, ULONG* done) override {
    const size_t n = std::min<size_t>(cb, size_ - pos_);
    if (n > 0) std::memcpy(pv, bytes_.get() + pos_, n);
    pos_ += n;
    if (done != nullptr) *done = static_cast<ULONG>(n);
    return n == cb ? S_OK : S_FALSE;
  }
  HRESULT Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
  HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  HRESULT Commit(DWORD) override { return E_NOTIMPL; }
  HRESULT Revert() override { return E_NOTIMPL; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
  HRESULT Clone(IStream**) override { return E_NOTIMPL; }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  size_t size_;
  size_t pos_ = 0;
};

const std::string& OutputPath() {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("bmp_export_load_fuzz_" + std::to_string(getpid()) + ".bmp"))
          .string();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  comrt::ComPtr<IUnknown> holder;
  vx::BitmapExport* exporter = nullptr;
  if (vx::CreateComObject<vx::BitmapExport, vx::CountModel::Plain>(holder, &exporter) != S_OK) return 0;
  InputStream stream(data, size);
  exporter->Load(&stream);
  constexpr LONG kWidth = 3;
  constexpr LONG kHeight = 2;
  std::unique_ptr<BYTE[]> pixels(new BYTE[kWidth * kHeight * 4]);
  for (LONG i = 0; i < kWidth * kHeight * 4; ++i) pixels[i] = static_cast<BYTE>(i * 41);
  comrt::Bstr name(vx::Utf8ToWide(OutputPath()));
  exporter->Export(name.Get(), kWidth, kHeight, pixels.get());
  return 0;
}

// Arbitrary bytes as a JpegExport settings record, then an export of a small buffer with
// whatever settings resulted.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "comrt/bstr.h"
#include "export/jpeg/jpeg_export.h"
#include "platform/wide_name.h"

namespace {

// A read-only host stream over the input.
class InputStream final : public IStream {
 public:
  InputStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT Read(void* pv, ULONG cb, ULONG* read) override {
    const size_t n = std::min<size_t>(cb, size_ - pos_);
    if (n > 0) std::memcpy(pv, data_ + pos_, n);
    pos_ += n;
    if (read != nullptr) *read = static_cast<ULONG>(n);
    return n == cb ? S_OK : S_FALSE;
  }
  HRESULT Write(const void*, ULONG, ULONG*) override { return STG_E_ACCESSDENIED; }
  HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  HRESULT Commit(DWORD) override { return S_OK; }
  HRESULT Revert() override { return S_OK; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
  HRESULT Clone(IStream**) override { return E_NOTIMPL; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

std::string TempPath() {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir != nullptr ? dir : "/tmp") + "/vx_jpeg_export_fuzz_" +
         std::to_string(getpid()) + ".jpg";
}

constexpr LONG kWidth = 19;
constexpr LONG kHeight = 11;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = TempPath();
  comrt::ComPtr<IUnknown> holder;
  vx::JpegExport* exporter = nullptr;
  if (FAILED((vx::CreateComObject<vx::JpegExport, vx::JpegExport::kCountModel>(holder, &exporter))))
    return 0;
  InputStream stream(data, size);
  exporter->Load(&stream);

  // The bytes after the record fill the picture, so that their content varies too.
  std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = size > 32 ? data[32 + i % (size - 32)] : static_cast<uint8_t>(i);
  comrt::Bstr name(vx::Utf8ToWide(path));
  const HRESULT hr = exporter->Export(name.Get(), kWidth, kHeight, pixels.data());
  if (hr != S_OK && hr != E_FAIL) std::abort();
  std::remove(path.c_str());
  return 0;
}

// Arbitrary bytes as a Targa settings record: Load, then export a small picture with whatever
// settings resulted, then Save.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "comrt/bstr.h"
#include "comrt/com_ptr.h"
#include "export/tga/targa_export.h"
#include "platform/wide_name.h"

namespace {

// A host stream over the fuzz input: exact transfers answer S_OK, short ones S_FALSE.
class InputStreamOverBytes final : public IStream {
 public:
  InputStreamOverBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT Read(void* pv, ULONG cb, ULONG* read) override {
    const ULONG n = static_cast<ULONG>(std::min<size_t>(cb, size_ - pos_));
    if (n > 0) std::memcpy(pv, data_ + pos_, n);
    pos_ += n;
    if (read != nullptr) *read = n;
    return n == cb ? S_OK : S_FALSE;
  }
  HRESULT Write(const void*, ULONG cb, ULONG* written) override {
    if (written != nullptr) *written = cb;
    return S_OK;
  }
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

const std::string& OutputPath() {
  static const std::string path = (std::filesystem::temp_directory_path() /
                                   ("tga_export_fuzz_" + std::to_string(getpid()) + ".tga"))
                                      .string();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  comrt::ComPtr<IUnknown> holder;
  vx::TargaExport* exporter = nullptr;
  if (vx::CreateComObject<vx::TargaExport, vx::CountModel::Plain>(holder, &exporter) != S_OK)
    return 0;
  InputStreamOverBytes stream(data, size);
  exporter->Load(&stream);

  // The bytes after the record pick the picture's size, so odd widths and runs appear.
  const LONG width = size > 21 ? 1 + data[21] % 40 : 9;
  const LONG height = size > 22 ? data[22] % 6 : 7;
  std::vector<BYTE> picture(static_cast<size_t>(width) * height * 4 + 1);
  for (size_t i = 0; i < picture.size(); ++i)
    picture[i] = size > 0 ? data[(i / 8) % size] : static_cast<BYTE>(i);
  comrt::Bstr name(vx::Utf8ToWide(OutputPath()));
  exporter->Export(name.Get(), width, height, picture.data());
  exporter->Save(&stream, TRUE);
  return 0;
}

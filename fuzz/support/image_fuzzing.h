// What the importer and exporter fuzz targets share: the input as a file or a host stream,
// the objects made as a host makes them, and imports into exactly sized buffers.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "comrt/alloc.h"
#include "comrt/bstr.h"
#include "comrt/com_ptr.h"
#include "core/metadata/exif_block.h"
#include "core/metadata/icc_profile.h"
#include "object/com_object.h"
#include "platform/wide_name.h"
#include "tests/support/stream_stub.h"
#include "vximgio/vximgio.h"

namespace vxfuzz {

// Pictures above this many pixels are opened but not imported, to keep runs fast.
inline constexpr int64_t kMaxPixels = int64_t{1} << 22;

// A file in the temporary folder named after the target and this process, so that parallel
// workers do not share it.
inline std::string TempPath(const std::string& stem, const std::string& extension) {
  return (std::filesystem::temp_directory_path() /
          (stem + "_" + std::to_string(getpid()) + extension))
      .string();
}

inline bool WriteInput(const std::string& path, const uint8_t* data, size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && ok;
}

// The image object for the file through the format's creator, or null when Create refuses.
template <class Creator>
comrt::ComPtr<IZUZavezImport> CreateImport(const std::string& path) {
  comrt::ComPtr<IUnknown> holder;
  Creator* creator = nullptr;
  if (vx::CreateComObject<Creator, vx::CountModel::Atomic>(holder, &creator) != S_OK) return {};
  comrt::Bstr name(vx::Utf8ToWide(path));
  IZUZavezImport* raw = nullptr;
  if (creator->Create(name.Get(), &raw) != S_OK) return {};
  return comrt::ComPtr<IZUZavezImport>::Attach(raw);
}

// Imports into a buffer of exactly pixels * 4 bytes (one byte for none, so that the pointer is
// real), so that a write past the end is caught.
inline void ImportExactly(IZUZavezImport* image, int64_t pixels) {
  const size_t bytes = static_cast<size_t>(pixels) * 4;
  std::unique_ptr<BYTE[]> buffer(new BYTE[bytes == 0 ? 1 : bytes]);
  image->Import(buffer.get(), static_cast<LONG>(bytes));
}

// Asks every importer for a smaller picture on about half the inputs, picked and sized by a
// byte of the input: a width of 1/16 to 16/16 and a height of 1/8 to 8/8 of the stored size.
// The size answered must lie between the request and the stored size. Answers the pixels that
// Import then fills (the stored size when nothing was asked or the request failed).
inline int64_t AskForScale(IZUZavezImport* image, const uint8_t* data, size_t size) {
  comrt::ComPtr<IZUZavezScaledImport> scaled;
  if (image->QueryInterface(IID_IZUZavezScaledImport, scaled.PutVoid()) != S_OK) std::abort();
  LONG width = 0, height = 0;
  image->GetDimensions(&width, &height);
  const uint8_t pick = size > 0 ? data[size / 2] : 0;
  if (((pick ^ size) & 1) != 0 && width > 0 && height > 0) {
    const LONG wantWidth =
        std::max<LONG>(1, static_cast<LONG>(int64_t{width} * (((pick >> 1) & 15) + 1) / 16));
    const LONG wantHeight =
        std::max<LONG>(1, static_cast<LONG>(int64_t{height} * ((pick >> 5) + 1) / 8));
    LONG gotWidth = 0, gotHeight = 0;
    if (scaled->RequestSize(wantWidth, wantHeight, &gotWidth, &gotHeight) == S_OK &&
        (gotWidth < wantWidth || gotHeight < wantHeight || gotWidth > width ||
         gotHeight > height)) {
      std::abort();
    }
  }
  LONG gotWidth = 0, gotHeight = 0;
  if (scaled->GetDeliveredSize(&gotWidth, &gotHeight) != S_OK) std::abort();
  return int64_t{gotWidth} * gotHeight;
}

// One block from a metadata getter: S_OK with bytes, or S_FALSE with null and 0; anything else
// is a fault.
template <class Getter>
vx::Bytes TakeBlock(Getter get) {
  BYTE* data = nullptr;
  LONG size = -1;
  const HRESULT hr = get(&data, &size);
  if (hr == S_FALSE && (data != nullptr || size != 0)) std::abort();
  if (hr == S_OK && (data == nullptr || size <= 0)) std::abort();
  if (hr != S_OK && hr != S_FALSE) std::abort();
  vx::Bytes block(data, data + (hr == S_OK ? size : 0));
  CoTaskMemFree(data);
  return block;
}

// The questions of IZUZavezImageMetadataEx, whose answers must be what it promises.
inline void AskForMoreMetadata(IZUZavezImport* image) {
  comrt::ComPtr<IZUZavezImageMetadataEx> m;
  if (image->QueryInterface(IID_IZUZavezImageMetadataEx, m.PutVoid()) != S_OK) std::abort();
  IZUZavezImageMetadataEx* ex = m.Get();
  TakeBlock([ex](BYTE** d, LONG* s) { return ex->GetIptc(d, s); });
  LONG count = -1;
  if (ex->GetTextCount(&count) != S_OK || count < 0) std::abort();
  for (LONG i = 0; i <= count; ++i) {
    BSTR keyword = nullptr, text = nullptr;
    const HRESULT hr = ex->GetText(i, &keyword, &text);
    if ((hr == S_OK) != (i < count) || (hr == S_OK && keyword == nullptr)) std::abort();
    SysFreeString(keyword);
    SysFreeString(text);
  }
  LONG v[8] = {};
  ex->GetGamma(&v[0]);
  ex->GetChromaticities(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]);
  ex->GetSrgbIntent(&v[0]);
  if (v[0] < -1 || v[0] > 3) std::abort();
  if (ex->GetAlphaBits(&v[0]) != S_OK || v[0] < 0) std::abort();
  if (ex->GetInterlacing(&v[0]) != S_OK || v[0] < 0 || v[0] > 2) std::abort();
}

// Every question a host asks of an importer's metadata, and what the command then does with
// the answers: the profile described, the EXIF block rewritten with orientation 1.
inline void AskForMetadata(IZUZavezImport* image) {
  comrt::ComPtr<IZUZavezImageMetadata> metadata;
  if (image->QueryInterface(IID_IZUZavezImageMetadata, metadata.PutVoid()) != S_OK) std::abort();
  LONG bits = 0, interlaced = 0, entries = 0, x = 0, y = 0, orientation = 0;
  tagVXT_COLOR_TYPE type = VXT_COLOR_RGB;
  metadata->GetFacts(&bits, &type, &interlaced, &entries);
  if (type < VXT_COLOR_GRAY || type > VXT_COLOR_YCCK || entries < 0) std::abort();
  const HRESULT resolution = metadata->GetResolution(&x, &y);
  if ((resolution == S_OK) != (x > 0 && y > 0)) std::abort();
  metadata->GetOrientation(&orientation);
  if (orientation < 1 || orientation > 8) std::abort();
  IZUZavezImageMetadata* m = metadata.Get();
  const vx::Bytes profile = TakeBlock([m](BYTE** d, LONG* s) { return m->GetIccProfile(d, s); });
  const vx::Bytes exif = TakeBlock([m](BYTE** d, LONG* s) { return m->GetExif(d, s); });
  TakeBlock([m](BYTE** d, LONG* s) { return m->GetXmp(d, s); });
  if (!profile.empty()) (void)vx::IccProfileDescription(profile);
  const vx::Bytes upright = vx::ExifWithOrientation(exif, 1);
  if (upright.size() != exif.size() || vx::ExifOrientation(upright) != 1) std::abort();
  AskForMoreMetadata(image);
}

// What the importer says it met, which must hold together: nothing (S_FALSE, no row, no
// message), a recovered fault (no row) or a loss from a row inside the picture, each with its
// message. Asked after Create and again after Import.
inline void AskForDamage(IZUZavezImport* image) {
  comrt::ComPtr<IZUZavezImportDamage> damage;
  if (image->QueryInterface(IID_IZUZavezImportDamage, damage.PutVoid()) != S_OK) std::abort();
  LONG width = 0, height = 0;
  image->GetDimensions(&width, &height);
  tagVXT_DAMAGE kind = VXT_DAMAGE_NONE;
  LONG row = -2;
  BSTR message = nullptr;
  const HRESULT hr = damage->GetDamage(&kind, &row, &message);
  const comrt::Bstr owned = comrt::Bstr::Attach(message);
  if (hr == S_FALSE) {
    if (kind != VXT_DAMAGE_NONE || row != -1 || message != nullptr) std::abort();
    return;
  }
  if (hr != S_OK || message == nullptr) std::abort();
  if (kind == VXT_DAMAGE_RECOVERED) {
    if (row != -1) std::abort();
  } else if (kind == VXT_DAMAGE_TRUNCATED || kind == VXT_DAMAGE_DATA) {
    if (row < 0 || row >= height) std::abort();
  } else {
    std::abort();
  }
  if (damage->GetDamage(nullptr, nullptr, nullptr) != S_OK) std::abort();
}

// A host stream over an exactly sized copy of the fuzz input: exact reads answer S_OK, short
// ones S_FALSE; writes are taken whole and dropped.
class InputStreamOverBytes final : public vxtest::StreamStub {
 public:
  InputStreamOverBytes(const uint8_t* data, size_t size)
      : bytes_(new uint8_t[size == 0 ? 1 : size]), size_(size) {
    if (size > 0) std::memcpy(bytes_.get(), data, size);
  }
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT Read(void* pv, ULONG cb, ULONG* read) override {
    const ULONG n = static_cast<ULONG>(std::min<size_t>(cb, size_ - pos_));
    if (n > 0) std::memcpy(pv, bytes_.get() + pos_, n);
    pos_ += n;
    if (read != nullptr) *read = n;
    return n == cb ? S_OK : S_FALSE;
  }
  HRESULT Write(const void*, ULONG cb, ULONG* written) override {
    if (written != nullptr) *written = cb;
    return S_OK;
  }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  size_t size_;
  size_t pos_ = 0;
};

// An exporter made as its class factory makes it; holder keeps it alive.
template <class Export>
Export* CreateExport(comrt::ComPtr<IUnknown>& holder) {
  Export* exporter = nullptr;
  if (vx::CreateComObject<Export, vx::CountModel::Plain>(holder, &exporter) != S_OK) return nullptr;
  return exporter;
}

// Exports the picture to path through the exporter's own file naming.
template <class Export>
void ExportTo(Export* exporter, const std::string& path, LONG width, LONG height, BYTE* pixels) {
  comrt::Bstr name(vx::Utf8ToWide(path));
  exporter->Export(name.Get(), width, height, pixels);
}

// Exports a 9 x 7 picture made of the input's bytes, with whatever settings the exporter holds.
template <class Export>
void ExportInputPicture(Export* exporter, const std::string& path, const uint8_t* data,
                        size_t size) {
  constexpr LONG kWidth = 9;
  constexpr LONG kHeight = 7;
  std::vector<BYTE> picture(kWidth * kHeight * 4);
  for (size_t i = 0; i < picture.size(); ++i)
    picture[i] = size > 0 ? data[i % size] : static_cast<BYTE>(i);
  ExportTo(exporter, path, kWidth, kHeight, picture.data());
}

}  // namespace vxfuzz

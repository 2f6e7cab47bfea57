#include "tools/file_metadata.h"

#include "comrt/alloc.h"
#include "comrt/com_ptr.h"
#include "core/metadata/exif_block.h"

namespace cli {

namespace {

template <class Getter>
vx::Bytes AskBlock(IZUZavezImageMetadata* m, Getter get) {
  BYTE* data = nullptr;
  LONG size = 0;
  vx::Bytes block;
  if ((m->*get)(&data, &size) == S_OK && data != nullptr && size > 0)
    block.assign(data, data + size);
  CoTaskMemFree(data);
  return block;
}

void AskBlocks(IZUZavezImageMetadata* m, vx::ImageMetadata& blocks) {
  LONG x = 0, y = 0;
  if (m->GetResolution(&x, &y) == S_OK) blocks.resolution = {x, y};
  blocks.iccProfile = AskBlock(m, &IZUZavezImageMetadata::GetIccProfile);
  blocks.exif = AskBlock(m, &IZUZavezImageMetadata::GetExif);
  blocks.xmp = AskBlock(m, &IZUZavezImageMetadata::GetXmp);
}

LONG Size(const vx::Bytes& block) { return static_cast<LONG>(block.size()); }

}  // namespace

FileMetadata AskFileMetadata(IUnknown* image, bool blocks) {
  FileMetadata file;
  comrt::ComPtr<IZUZavezImageMetadata> m;
  if (image == nullptr || image->QueryInterface(IID_IZUZavezImageMetadata, m.PutVoid()) != S_OK)
    return file;
  file.answered = true;
  LONG interlaced = 0;
  if (FAILED(m->GetFacts(&file.bitsPerChannel, &file.colorType, &interlaced, nullptr)))
    file.bitsPerChannel = 0;
  file.interlaced = interlaced != 0;
  if (FAILED(m->GetOrientation(&file.orientation)) || file.orientation < 1 || file.orientation > 8)
    file.orientation = 1;
  if (blocks) AskBlocks(m.Get(), file.blocks);
  return file;
}

namespace {

// Plain functions rather than member pointers, which GCC's sanitizer build misreads.
using BlockSetter = HRESULT (*)(IZUZavezExportMetadata*, const BYTE*, LONG);

// Gives one block; a refusal clears the kind and is noted when the file held something of it.
void GiveBlock(IZUZavezExportMetadata* m, BlockSetter set, const vx::Bytes& block, const char* key,
               const char* name, std::vector<MetadataRefusal>* refused) {
  const HRESULT hr = set(m, block.data(), Size(block));
  if (SUCCEEDED(hr)) return;
  set(m, nullptr, 0);
  if (refused != nullptr && !block.empty()) refused->push_back({key, name, block.size(), hr});
}

// Every kind the file holds, refused alike by an exporter that takes no metadata.
void RefuseAll(const vx::ImageMetadata& metadata, std::vector<MetadataRefusal>* refused) {
  if (refused == nullptr) return;
  if (metadata.resolution.Known())
    refused->push_back({"resolution", "resolution", 0, E_NOINTERFACE});
  if (!metadata.iccProfile.empty())
    refused->push_back({"icc", "colour profile", metadata.iccProfile.size(), E_NOINTERFACE});
  if (!metadata.exif.empty())
    refused->push_back({"exif", "EXIF", metadata.exif.size(), E_NOINTERFACE});
  if (!metadata.xmp.empty()) refused->push_back({"xmp", "XMP", metadata.xmp.size(), E_NOINTERFACE});
}

}  // namespace

bool GiveFileMetadata(IUnknown* exporter, const vx::ImageMetadata& metadata,
                      std::vector<MetadataRefusal>* refused) {
  comrt::ComPtr<IZUZavezExportMetadata> m;
  if (exporter == nullptr ||
      exporter->QueryInterface(IID_IZUZavezExportMetadata, m.PutVoid()) != S_OK) {
    RefuseAll(metadata, refused);
    return false;
  }
  // A refused kind (E_NOTIMPL, or a block too large for the format) is left out; the export
  // goes on with the rest.
  const HRESULT resolution =
      m->SetResolution(metadata.resolution.xPixelsPerMeter, metadata.resolution.yPixelsPerMeter);
  if (FAILED(resolution)) {
    m->SetResolution(0, 0);
    if (refused != nullptr && metadata.resolution.Known())
      refused->push_back({"resolution", "resolution", 0, resolution});
  }
  GiveBlock(
      m.Get(),
      [](IZUZavezExportMetadata* e, const BYTE* d, LONG n) { return e->SetIccProfile(d, n); },
      metadata.iccProfile, "icc", "colour profile", refused);
  GiveBlock(
      m.Get(), [](IZUZavezExportMetadata* e, const BYTE* d, LONG n) { return e->SetExif(d, n); },
      metadata.exif, "exif", "EXIF", refused);
  GiveBlock(
      m.Get(), [](IZUZavezExportMetadata* e, const BYTE* d, LONG n) { return e->SetXmp(d, n); },
      metadata.xmp, "xmp", "XMP", refused);
  return true;
}

vx::ImageMetadata MetadataToWrite(const FileMetadata& read, bool strip, bool autoOriented) {
  if (strip) return {};
  vx::ImageMetadata metadata = read.blocks;
  if (autoOriented && !metadata.exif.empty() && read.orientation != 1) {
    metadata.exif = vx::ExifWithOrientation(metadata.exif, 1);
  }
  return metadata;
}

}  // namespace cli

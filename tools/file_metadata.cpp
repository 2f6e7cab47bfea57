/*
 * Carries what a file holds beside its pixels from an importer to an exporter, through one
 * optional COM interface on each side. AskFileMetadata collects it, MetadataToWrite decides how
 * much of it goes out, and GiveFileMetadata sets it kind by kind. An object that does not offer
 * the interface ends its step early, with defaults or false, and is not treated as an error.
 */
#include "tools/file_metadata.h"

#include "comrt/alloc.h"
#include "comrt/com_ptr.h"
#include "core/metadata/exif_block.h"

namespace cli {

namespace {

template <class Getter>
vx::Bytes AskBlock(IZUZavezImageMetadata* m, Getter get) {
  // The getter hands over task memory, which is copied and then freed here whatever it returned.
  // CoTaskMemFree accepts null, so a refused or empty answer takes the same path and gives an
  // empty block.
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
  // A refused call and a value outside EXIF's 1 to 8 both count as upright, so a 0 or a 9 becomes
  // 1.
  if (FAILED(m->GetOrientation(&file.orientation)) || file.orientation < 1 || file.orientation > 8)
    file.orientation = 1;
  if (blocks) AskBlocks(m.Get(), file.blocks);
  return file;
}

bool GiveFileMetadata(IUnknown* exporter, const vx::ImageMetadata& metadata) {
  comrt::ComPtr<IZUZavezExportMetadata> m;
  if (exporter == nullptr ||
      exporter->QueryInterface(IID_IZUZavezExportMetadata, m.PutVoid()) != S_OK)
    return false;
  // A refused kind (E_NOTIMPL, or a block too large for the format) is left out; the export
  // goes on with the rest.
  if (FAILED(m->SetResolution(metadata.resolution.xPixelsPerMeter,
                              metadata.resolution.yPixelsPerMeter)))
    m->SetResolution(0, 0);
  // The second call, with null and 0, keeps a refused block from leaving an earlier file's profile
  // in the exporter.
  if (FAILED(m->SetIccProfile(metadata.iccProfile.data(), Size(metadata.iccProfile))))
    m->SetIccProfile(nullptr, 0);
  if (FAILED(m->SetExif(metadata.exif.data(), Size(metadata.exif)))) m->SetExif(nullptr, 0);
  if (FAILED(m->SetXmp(metadata.xmp.data(), Size(metadata.xmp)))) m->SetXmp(nullptr, 0);
  return true;
}

vx::ImageMetadata MetadataToWrite(const FileMetadata& read, bool strip, bool autoOriented) {
  if (strip) return {};
  vx::ImageMetadata metadata = read.blocks;
  // With the pixels turned, a block that still said 6 would make a viewer turn them again.
  // Orientation 1 needs no rewriting, so that block goes out unchanged.
  if (autoOriented && !metadata.exif.empty() && read.orientation != 1) {
    metadata.exif = vx::ExifWithOrientation(metadata.exif, 1);
  }
  return metadata;
}

}  // namespace cli

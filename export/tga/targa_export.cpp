#include "export/tga/targa_export.h"

#include <memory>

#include "export/tga/targa_encoder.h"
#include "export/tga/targa_rle_encoder.h"

namespace vx {

void TargaExport::SetDefaults() {
  bitDepth_ = 32;
  rle_ = 0;
}

void TargaExport::LoadFields(RecordReader& reader) {
  put_BitDepth(reader.ReadU8());
  put_RLE(reader.ReadI32());
}

void TargaExport::SaveFields(RecordWriter& writer) {
  BYTE depth = 0;
  LONG rle = 0;
  get_BitDepth(&depth);
  get_RLE(&rle);
  writer.WriteU8(depth);
  writer.WriteI32(rle);
}

HRESULT TargaExport::get_BitDepth(BYTE* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = bitDepth_;
  return S_OK;
}

HRESULT TargaExport::put_BitDepth(BYTE value) {
  if (value == 16 || value == 24 || value == 32) bitDepth_ = value;
  MarkDirty();
  return S_OK;
}

HRESULT TargaExport::get_RLE(LONG* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = rle_;
  return S_OK;
}

HRESULT TargaExport::put_RLE(LONG value) {
  rle_ = value;
  MarkDirty();
  return S_OK;
}

TargaHeader TargaExport::MakeHeader(LONG width, LONG height) const {
  TargaHeader h;
  h.imageType = rle_ != 0 ? TGA_TYPE_RLE_TRUE_COLOR : TGA_TYPE_TRUE_COLOR;
  h.width = static_cast<uint16_t>(width & 0xFFFF);
  h.height = static_cast<uint16_t>(height & 0xFFFF);
  h.pixelDepth = bitDepth_;
  h.descriptor = bitDepth_ == 32 ? 8 : 0;
  return h;
}

// Sizes above 65535 keep their low 16 bits, which are never larger than the sizes given, so
// the rows read stay inside data.
void TargaExport::WriteFile(const OLECHAR* fileName, LONG width, LONG height, const BYTE* data) {
  auto file = std::make_unique<FileOutputStream>(fileName);
  file->Open(OpenMode::Create | OpenMode::Write);

  const TargaHeader header = MakeHeader(width, height);
  uint8_t bytes[kTargaHeaderSize];
  header.Serialize(bytes);
  WriteExactly(*file, bytes, kTargaHeaderSize);

  auto encoder = std::make_unique<TargaEncoder>();
  encoder->Initialize(header);
  std::unique_ptr<OutputStream> sink = std::move(file);
  if (header.runLength()) {
    sink = std::make_unique<TargaRleEncoder>(header.pixelBytes(), std::move(sink));
  }
  const OutputChain chain(std::move(encoder), std::move(sink));

  WriteRowsBottomUp(*chain.head(), data, header.width, header.height);
  // Flushing and closing can fail (a full disk); that must not pass as success.
  chain.top()->Finish();
}

}  // namespace vx

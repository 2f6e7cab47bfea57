#include "export/bmp/bitmap_export.h"

#include <memory>

#include "export/bmp/bitmap_encoder.h"

namespace vx {

BitmapInfoHeader BitmapExport::MakeInfoHeader(LONG width, LONG height, uint8_t bitDepth) {
  BitmapInfoHeader info;
  info.biSize = kBitmapInfoHeaderSize;
  info.biWidth = width;
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = bitDepth;
  info.biCompression = BMP_COMPRESSION_RGB;
  // The field is 32 bits wide; a picture beyond 4 GiB cannot state its size.
  info.biSizeImage = static_cast<uint32_t>(static_cast<uint64_t>(BitmapRowStride(bitDepth, width)) *
                                           static_cast<uint64_t>(height));
  return info;
}

BitmapFileHeader BitmapExport::MakeFileHeader(const BitmapInfoHeader& info) {
  BitmapFileHeader file;
  file.bfType = kBitmapMagic;
  file.bfSize = kBitmapHeadersSize + info.biSizeImage;
  file.bfOffBits = kBitmapHeadersSize;
  return file;
}

void BitmapExport::SetDefaults() { bitDepth_ = 32; }

void BitmapExport::LoadFields(RecordReader& reader) { put_BitDepth(reader.ReadU8()); }

void BitmapExport::SaveFields(RecordWriter& writer) { writer.WriteU8(bitDepth_); }

HRESULT BitmapExport::PersistFailure(HRESULT streamResult) {
  return streamResult == S_FALSE || SUCCEEDED(streamResult) ? E_FAIL : streamResult;
}

void BitmapExport::WriteFile(const OLECHAR* fileName, LONG width, LONG height, const BYTE* data) {
  auto file = std::make_unique<FileOutputStream>(fileName);
  file->Open(OpenMode::Create | OpenMode::Write);

  const BitmapInfoHeader info = MakeInfoHeader(width, height, bitDepth_);
  uint8_t fileBytes[kBitmapFileHeaderSize];
  MakeFileHeader(info).Serialize(fileBytes);
  uint8_t infoBytes[kBitmapInfoHeaderSize];
  info.Serialize(infoBytes);
  WriteExactly(*file, fileBytes, kBitmapFileHeaderSize);
  WriteExactly(*file, infoBytes, kBitmapInfoHeaderSize);

  auto encoder = std::make_unique<BitmapEncoder>();
  encoder->Initialize(info);
  const OutputChain chain(std::move(encoder), std::move(file));
  WriteRowsBottomUp(*chain.head(), data, width, height);
  // The last buffered bytes and the close can still fail; that must not pass as success.
  chain.top()->Finish();
}

HRESULT BitmapExport::get_BitDepth(BYTE* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = bitDepth_;
  return S_OK;
}

HRESULT BitmapExport::put_BitDepth(BYTE value) {
  if (value == 16 || value == 24 || value == 32) bitDepth_ = value;
  MarkDirty();
  return S_OK;
}

}  // namespace vx

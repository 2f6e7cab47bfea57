/*
 * Holds the bit depth and run-length setting for the Targa writer, and loads and saves them
 * through the same property methods that callers use.
 */
#include "export/tga/targa_export.h"

#include "export/tga/targa_writer.h"

namespace vx {

void TargaExport::SetDefaults() {
  bitDepth_ = 32;
  rle_ = 0;
}

void TargaExport::LoadFields(RecordReader& reader) {
  // The put method filters the stored byte: a record holding 15 leaves the current depth
  // unchanged.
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
  // An unsupported value still returns S_OK and marks the settings dirty, so a caller must read
  // the property back to learn whether it was accepted.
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

void TargaExport::WriteFile(const OLECHAR* fileName, LONG width, LONG height, const BYTE* data) {
  WriteTargaFile(fileName, width, height, data, bitDepth_, rle_ != 0);
}

}  // namespace vx

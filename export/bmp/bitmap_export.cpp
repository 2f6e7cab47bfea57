/*
 * Holds one setting, the bit depth, and hands it to WriteBitmapFile together with the kept
 * resolution; loads and the settings interface both change it through put_BitDepth.
 */
#include "export/bmp/bitmap_export.h"

#include "export/bmp/bitmap_writer.h"

namespace vx {

void BitmapExport::SetDefaults() { bitDepth_ = 32; }

void BitmapExport::LoadFields(RecordReader& reader) { put_BitDepth(reader.ReadU8()); }

void BitmapExport::SaveFields(RecordWriter& writer) { writer.WriteU8(bitDepth_); }

HRESULT BitmapExport::PersistFailure(HRESULT streamResult) {
  // Load and Save get here only after a throw, so a success code must not pass through.
  return streamResult == S_FALSE || SUCCEEDED(streamResult) ? E_FAIL : streamResult;
}

void BitmapExport::WriteFile(const OLECHAR* fileName, LONG width, LONG height, const BYTE* data) {
  WriteBitmapFile(fileName, width, height, data, bitDepth_, metadata().resolution);
}

HRESULT BitmapExport::get_BitDepth(BYTE* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = bitDepth_;
  return S_OK;
}

HRESULT BitmapExport::put_BitDepth(BYTE value) {
  if (value == 16 || value == 24 || value == 32) bitDepth_ = value;
  // Runs for an ignored value too; after a load, Load clears the mark.
  MarkDirty();
  return S_OK;
}

}  // namespace vx

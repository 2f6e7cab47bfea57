#include "export/png/png_export.h"

#include <algorithm>

#include "export/png/png_writer.h"

namespace vx {

void PngExport::SetDefaults() {
  params_ = PngImageParams{};
  params_.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  params_.bitDepth = 8;
  params_.compressionLevel = 6;
}

void PngExport::LoadFields(RecordReader& reader, Fields& params) {
  params.compressionLevel = reader.ReadI32();
  params.interlaceType = reader.ReadI32();
}

void PngExport::SaveFields(RecordWriter& writer) {
  writer.WriteI32(params_.compressionLevel);
  writer.WriteI32(params_.interlaceType);
}

void PngExport::WriteFile(const OLECHAR* fileName, LONG width, LONG height, const BYTE* data) {
  WritePngFile(fileName, width, height, data, params_, &metadata());
}

HRESULT PngExport::get_CompressionLevel(LONG* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = params_.compressionLevel;
  return S_OK;
}

HRESULT PngExport::put_CompressionLevel(LONG value) {
  params_.compressionLevel = std::clamp<LONG>(value, 0, 9);
  MarkDirty();
  return S_OK;
}

HRESULT PngExport::get_Interlaced(LONG* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = params_.interlaceType != 0 ? 1 : 0;
  return S_OK;
}

HRESULT PngExport::put_Interlaced(LONG value) {
  params_.interlaceType = value != 0 ? 1 : 0;
  MarkDirty();
  return S_OK;
}

}  // namespace vx

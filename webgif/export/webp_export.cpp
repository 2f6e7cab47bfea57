/*
 * Keeps the quality, lossless and method settings of a WebP export, and hands them to
 * WriteWebpFile together with the picture and metadata. Values are brought into range only in the
 * setters, which loading uses too.
 */
#include "webgif/export/webp_export.h"

#include <algorithm>

namespace vx {

namespace {

HRESULT Get(int32_t field, LONG* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = field;
  return S_OK;
}

}  // namespace

void WebpExport::LoadFields(RecordReader& reader) {
  put_Quality(reader.ReadI32());
  put_Lossless(reader.ReadI32());
  put_Method(reader.ReadI32());
}

// Writes the fields in the order LoadFields reads them; change both together.
void WebpExport::SaveFields(RecordWriter& writer) {
  writer.WriteI32(settings_.quality);
  writer.WriteI32(settings_.lossless);
  writer.WriteI32(settings_.method);
}

void WebpExport::WriteFile(const OLECHAR* fileName, LONG width, LONG height, const BYTE* data) {
  WriteWebpFile(fileName, width, height, data, settings_, &metadata());
}

HRESULT WebpExport::get_Quality(LONG* pVal) { return Get(settings_.quality, pVal); }
HRESULT WebpExport::get_Lossless(LONG* pVal) { return Get(settings_.lossless, pVal); }
HRESULT WebpExport::get_Method(LONG* pVal) { return Get(settings_.method, pVal); }

HRESULT WebpExport::put_Quality(LONG value) {
  // Out-of-range values are not refused: 150 is stored as 100, -5 as 0, and the caller still gets
  // S_OK.
  settings_.quality = std::clamp<LONG>(value, 0, 100);
  MarkDirty();
  return S_OK;
}

HRESULT WebpExport::put_Lossless(LONG value) {
  // Any nonzero value, -1 included, becomes 1.
  settings_.lossless = value != 0 ? 1 : 0;
  MarkDirty();
  return S_OK;
}

HRESULT WebpExport::put_Method(LONG value) {
  settings_.method = std::clamp<LONG>(value, 0, 6);
  MarkDirty();
  return S_OK;
}

}  // namespace vx

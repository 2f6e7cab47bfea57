/*
 * Carries one switch, plain or raw samples, between the settings interface, the saved record and
 * the PPM writer, which takes it as a bool.
 */
#include "ppm/ppm_export.h"

#include "core/errors.h"
#include "ppm/ppm_writer.h"

namespace vx {

namespace {

constexpr SettingDescription<PpmExport> kSettings[] = {
    SwitchSetting(u"plain", u"plain samples (P3) instead of raw ones (P6)", PpmSettings{}.plain,
                  Through<&PpmExport::get_Plain, &PpmExport::put_Plain>()),
};

}  // namespace

std::span<const SettingDescription<PpmExport>> PpmExport::DescribedSettings() { return kSettings; }

void PpmExport::LoadFields(RecordReader& reader, Fields& fields) {
  fields.plain = reader.ReadI32();
  // put_Plain stores only 0 or 1, so any other number cannot have come from that setter.
  if (fields.plain != 0 && fields.plain != 1) throw ERR_BAD_FORMAT;
}

void PpmExport::SaveFields(RecordWriter& writer) { writer.WriteI32(settings_.plain); }

void PpmExport::WriteFile(const OLECHAR* fileName, LONG width, LONG height, const BYTE* data) {
  WritePpmFile(fileName, width, height, data, settings_.plain != 0);
}

HRESULT PpmExport::get_Plain(LONG* pVal) {
  if (pVal == nullptr) return E_POINTER;
  *pVal = settings_.plain;
  return S_OK;
}

HRESULT PpmExport::put_Plain(LONG value) {
  // Folding 5 or -1 to 1 keeps the value within what LoadFields accepts when the record is read
  // back.
  settings_.plain = value != 0 ? 1 : 0;
  MarkDirty();
  return S_OK;
}

}  // namespace vx

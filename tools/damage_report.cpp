/*
 * Turns what an importer reports about a damaged file into a FileDamage, and that into a sentence
 * for people. AskFileDamage queries the image for its damage interface and falls back to a
 * default, undamaged FileDamage when there is none or GetDamage returns anything but S_OK.
 * VerifyImage decodes the whole picture into a throwaway buffer, then asks the same question, so
 * its report covers that decode. DamageText words either result.
 */
#include "tools/damage_report.h"

#include <cstdint>
#include <memory>
#include <new>

#include "comrt/bstr.h"
#include "comrt/com_ptr.h"
#include "tools/text_escape.h"

namespace cli {

namespace {

// The decoders' messages are ASCII; anything else shows as '?'.
std::string MessageText(BSTR message) {
  std::string text;
  if (message == nullptr) return text;
  // The length comes from the BSTR, not from a terminator, so an embedded null does not cut the
  // text short.
  for (UINT i = 0; i < SysStringLen(message); ++i)
    text += message[i] < 0x80 ? static_cast<char>(message[i]) : '?';
  return text;
}

}  // namespace

FileDamage AskFileDamage(IUnknown* image) {
  FileDamage d;
  comrt::ComPtr<IZUZavezImportDamage> damage;
  if (image == nullptr ||
      FAILED(image->QueryInterface(IID_IZUZavezImportDamage, damage.PutVoid())) || !damage)
    return d;
  BSTR message = nullptr;
  tagVXT_DAMAGE kind = VXT_DAMAGE_NONE;
  LONG row = -1;
  if (damage->GetDamage(&kind, &row, &message) != S_OK) return d;
  const comrt::Bstr owned = comrt::Bstr::Attach(message);
  d.kind = kind;
  d.firstRow = row;
  d.message = MessageText(owned.Get());
  return d;
}

Verification VerifyImage(IZUZavezImport* image) {
  Verification v;
  LONG width = 0, height = 0;
  image->GetDimensions(&width, &height);
  // Negative sides count as 0 here, and two LONG sides times 4 still fit in 64 bits, so the limit
  // is tested on a true product before the cast to LONG.
  const uint64_t bytes = uint64_t(width < 0 ? 0 : width) * uint64_t(height < 0 ? 0 : height) * 4;
  if (width < 0 || height < 0 || bytes > 0x7FFFFFFF) {
    v.failure = "the picture is larger than the importers' 2 GiB of pixels";
    return v;
  }
  const std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[bytes == 0 ? 1 : bytes]);
  if (!pixels) {
    v.failure = "out of memory";
    return v;
  }
  const HRESULT hr = image->Import(pixels.get(), static_cast<LONG>(bytes));
  // Asked even when Import failed, because a known damage gives a more exact failure than the
  // HRESULT does.
  v.damage = AskFileDamage(image);
  v.read = SUCCEEDED(hr);
  if (!v.read)
    v.failure = v.damage.Damaged()    ? DamageText(v.damage, height)
                : hr == E_OUTOFMEMORY ? "out of memory"
                                      : "the image data is damaged or truncated";
  return v;
}

std::string DamageText(const FileDamage& damage, LONG height) {
  const std::string said = damage.message.empty() ? "" : " (" + ShownText(damage.message) + ")";
  if (damage.Recovered()) return "the decoder went past a fault" + said + "; every pixel is whole";
  if (!damage.Damaged()) return "whole";
  // From row 0: a progressive file misses the scans that did not arrive in every row, a file
  // too short for its picture has next to nothing of it.
  if (damage.firstRow <= 0 && damage.kind == VXT_DAMAGE_TRUNCATED)
    return "the data ends before any row is whole" + said;
  // Also taken when the row is still the default -1, so the row arithmetic below starts from 1 or
  // more: firstRow 9 of height 20 reads "row 10 of 20".
  if (damage.firstRow <= 0) return "the data is damaged from the first row on" + said;
  // People count rows from 1.
  const std::string row = std::to_string(damage.firstRow + 1) + " of " + std::to_string(height);
  if (damage.kind == VXT_DAMAGE_TRUNCATED)
    return "the data ends at row " + row + "; the rows from there down are not the file's" + said;
  return "the data goes bad at row " + row + "; the rows from there down may be wrong" + said;
}

}  // namespace cli

/*
 * Keeps a copy of the reader's latest damage record and answers GetDamage from it, so the question
 * never goes back to the reader. The message is held as bytes and widened to a new BSTR on each
 * request.
 */
#include "import/image_import_damage.h"

#include <string>

#include "comrt/alloc.h"

namespace vx {

namespace {

// The libraries' messages are ASCII; any other byte shows as the replacement character.
BSTR MessageText(const std::string& text) {
  std::u16string wide(text.size(), u'\0');
  for (size_t i = 0; i < text.size(); ++i) {
    // Plain char may be signed: byte 0xE9 would then be negative and pass the test below as ASCII.
    const auto c = static_cast<unsigned char>(text[i]);
    wide[i] = c < 0x80 ? static_cast<char16_t>(c) : u'\uFFFD';
  }
  return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

}  // namespace

void ImageImportDamage::KeepDamage(const DecodeDamage& damage) noexcept {
  damage_.kind = damage.kind;
  damage_.firstRow = damage.firstRow;
  try {
    // Only this string copy can throw, so it comes after the kind and row.
    damage_.message = damage.message;
  } catch (...) {
    damage_.message.clear();
  }
}

// Each pointer may be null. Without damage the kind and row are still written, the message stays
// null and the result is S_FALSE.
HRESULT ImageImportDamage::GetDamage(tagVXT_DAMAGE* kind, LONG* firstRow, BSTR* message) {
  if (message != nullptr) *message = nullptr;
  if (kind != nullptr) *kind = static_cast<tagVXT_DAMAGE>(damage_.kind);
  if (firstRow != nullptr) *firstRow = damage_.firstRow;
  if (damage_.kind == DamageKind::None) return S_FALSE;
  if (message != nullptr) {
    try {
      *message = MessageText(damage_.message);
    } catch (...) {
      return E_OUTOFMEMORY;
    }
    if (*message == nullptr) return E_OUTOFMEMORY;
  }
  return S_OK;
}

}  // namespace vx

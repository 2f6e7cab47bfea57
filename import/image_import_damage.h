// IZUZavezImportDamage for the importer objects: answers from the last record a reader handed
// over (after Create, then after Import). A module's importer derives from it and calls
// KeepDamage whenever its reader has read more.
#pragma once

#include "core/decode_damage.h"
#include "vximgio/vximgio.h"

namespace vx {

class ImageImportDamage : public IZUZavezImportDamage {
 public:
  HRESULT GetDamage(tagVXT_DAMAGE* kind, LONG* firstRow, BSTR* message) override;

 protected:
  // Keeps a copy; out of memory keeps the kind and row without the message.
  void KeepDamage(const DecodeDamage& damage) noexcept;

 private:
  DecodeDamage damage_;
};

}  // namespace vx

// What the decoder met while a file was read, as the command asks an importer for it and says
// it to people and scripts. An object of another module may not answer: the file then reads
// as whole.
#pragma once

#include <string>

#include "vximgio/vximgio.h"

namespace cli {

// Some output came from a damaged input, and nothing failed.
constexpr int kExitDamaged = 3;

struct FileDamage {
  tagVXT_DAMAGE kind = VXT_DAMAGE_NONE;
  LONG firstRow = -1;
  std::string message;  // the decoder's own words

  // Rows were lost: the pixels from firstRow on are not the file's own.
  bool Damaged() const { return kind == VXT_DAMAGE_TRUNCATED || kind == VXT_DAMAGE_DATA; }
  // A fault the decoder went past with every pixel whole.
  bool Recovered() const { return kind == VXT_DAMAGE_RECOVERED; }
};

FileDamage AskFileDamage(IUnknown* image);

// The pixels decoded once, for what the decoder meets on the way: read is false, with the
// failure, when Import fails or the buffer cannot be had.
struct Verification {
  bool read = false;
  std::string failure;
  FileDamage damage;
};
Verification VerifyImage(IZUZavezImport* image);

// For a damaged file: "the data ends at row 1314 of 3000; the rows from there down are not
// the file's (Premature end of JPEG file)". For a recovered one: what the decoder went past.
std::string DamageText(const FileDamage& damage, LONG height);

}  // namespace cli

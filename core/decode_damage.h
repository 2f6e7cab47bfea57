// What a decoder met while it read a file: nothing, a fault it went past with every pixel the
// file's own, or data that ends early or goes bad from some row on. Readers note what they
// meet; the importer objects hand it out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vx {

// The values are those of the published damage kind.
enum class DamageKind : int32_t {
  None = 0,
  Truncated = 1,  // the data ends before the picture does
  Data = 2,       // the data goes bad
  Recovered = 3,  // a fault the decoder went past with nothing lost from the pixels
};

struct DecodeDamage {
  DamageKind kind = DamageKind::None;
  int32_t firstRow = -1;  // top-down, as the picture is seen; -1 when no row is lost
  std::string message;    // the library's words, or ours where the library has none

  bool LosesRows() const { return kind == DamageKind::Truncated || kind == DamageKind::Data; }

  // Keeps what tells most: the first loss of rows (later faults follow from it), else the
  // first recovered fault. A lost row below 0 counts as row 0.
  void Note(DamageKind what, int32_t row, std::string_view text) {
    if (what == DamageKind::None || LosesRows()) return;
    const bool loses = what == DamageKind::Truncated || what == DamageKind::Data;
    if (!loses && kind == DamageKind::Recovered) return;
    kind = what;
    firstRow = loses ? (row < 0 ? 0 : row) : -1;
    message.assign(text);
  }
};

// The message for a file whose own sizes show that its data cannot fill its picture.
inline std::string CannotFillText(uint64_t fileBytes, int64_t width, int64_t height) {
  return "the file's " + std::to_string(fileBytes) + " bytes are too few for " +
         std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

}  // namespace vx

// A parsed registry script: the keys under the classes root with their markers, default
// values, named values and subkeys. Parsing is complete before anything is written.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comrt/registrar.h"

namespace comrt {

enum class KeyMarker { None, NoRemove, ForceRemove, Delete };

struct RegistrarValue {
  std::u16string name;  // empty for a key's default value
  DWORD type = 0;
  std::vector<BYTE> data;
};

struct RegistrarKey {
  std::u16string name;
  KeyMarker marker = KeyMarker::None;
  std::optional<RegistrarValue> defaultValue;
  std::vector<RegistrarValue> values;
  std::vector<RegistrarKey> subkeys;
};

struct RegistrarScript {
  std::vector<RegistrarKey> keys;  // the bodies of every classes-root block, in order
};

// Replaces the variables, then parses; nullopt when the script is malformed or names an
// unknown variable.
std::optional<RegistrarScript> ParseRegistrarScript(std::string_view text,
                                                    const COMRT_REPLACEMENT* replacements,
                                                    ULONG count);

// The script as UTF-16 with its %NAME% replacements and %% escapes applied: the script's text
// must be UTF-8, a value converts as a file name does. Nullopt for text that is not UTF-8 or an
// unknown or unterminated name.
std::optional<std::u16string> ExpandReplacements(std::string_view text,
                                                 const COMRT_REPLACEMENT* replacements,
                                                 ULONG count);

}  // namespace comrt

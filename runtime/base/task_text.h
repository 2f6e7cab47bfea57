// Text handed to a caller in task memory (the caller frees it with CoTaskMemFree).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "comrt/alloc.h"

namespace comrt {

// The characters and a terminating zero; null when memory runs out.
template <class Char>
Char* TaskMemText(std::basic_string_view<Char> text) {
  auto* copy = static_cast<Char*>(CoTaskMemAlloc((text.size() + 1) * sizeof(Char)));
  if (copy == nullptr) return nullptr;
  text.copy(copy, text.size());
  copy[text.size()] = 0;
  return copy;
}

// Each item followed by a zero, and one more zero at the end; null when memory runs out.
template <class Char>
Char* TaskMemTextList(const std::vector<std::basic_string<Char>>& items) {
  std::basic_string<Char> joined;
  for (const auto& item : items) {
    joined += item;
    joined += Char(0);
  }
  return TaskMemText(std::basic_string_view<Char>(joined));
}

}  // namespace comrt

// Bstr: a move-only owner of one BSTR.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "comrt/alloc.h"

namespace comrt {

// Holds one string or null. Moves and Detach hand the pointer on and leave null behind, so it is
// freed once. Null needs no check before SysFreeString or SysStringLen, which both accept it.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(std::u16string_view text)
      : s_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  static Bstr Attach(BSTR s) {
    Bstr b;
    b.s_ = s;
    return b;
  }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  Bstr(Bstr&& o) noexcept : s_(std::exchange(o.s_, nullptr)) {}
  Bstr& operator=(Bstr&& o) noexcept {
    if (this != &o) {
      SysFreeString(s_);
      s_ = std::exchange(o.s_, nullptr);
    }
    return *this;
  }
  ~Bstr() { SysFreeString(s_); }

  BSTR Get() const { return s_; }
  // Frees the held string first, so a callee writing the slot leaks nothing; earlier Get and View
  // results become dangling.
  BSTR* Put() {
    SysFreeString(s_);
    s_ = nullptr;
    return &s_;
  }
  BSTR Detach() { return std::exchange(s_, nullptr); }
  UINT Length() const { return SysStringLen(s_); }
  std::u16string_view View() const {
    return s_ == nullptr ? std::u16string_view() : std::u16string_view(s_, Length());
  }

 private:
  BSTR s_ = nullptr;
};

}  // namespace comrt

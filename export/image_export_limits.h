// IZUZavezExportLimits for the exporter objects: what the format's writer keeps of the buffer
// with the settings of the moment. A format's class that states its limits provides
//   bool KeepsAlpha() const;                      // whether alpha reaches the file
//   static constexpr LONG kMaxWidth, kMaxHeight;  // the largest sides it writes
// and its objects then answer the interface (and Export refuses larger pictures before any
// file is made); a class that does not is answered for by no one.
#pragma once

#include <concepts>

#include "vximgio/vximgio.h"

namespace vx {

template <class Export>
concept StatesExportLimits = requires(const Export& e) {
  { e.KeepsAlpha() } -> std::convertible_to<bool>;
  { Export::kMaxWidth } -> std::convertible_to<LONG>;
  { Export::kMaxHeight } -> std::convertible_to<LONG>;
};

template <class Derived>
class ImageExportLimits : public IZUZavezExportLimits {
 public:
  HRESULT GetAlphaKept(LONG* alphaKept) override {
    if constexpr (StatesExportLimits<Derived>) {
      if (alphaKept == nullptr) return E_POINTER;
      *alphaKept = static_cast<const Derived&>(*this).KeepsAlpha() ? 1 : 0;
      return S_OK;
    } else {
      return E_NOTIMPL;
    }
  }

  HRESULT GetMaxSize(LONG* maxWidth, LONG* maxHeight) override {
    if constexpr (StatesExportLimits<Derived>) {
      if (maxWidth == nullptr || maxHeight == nullptr) return E_POINTER;
      *maxWidth = Derived::kMaxWidth;
      *maxHeight = Derived::kMaxHeight;
      return S_OK;
    } else {
      return E_NOTIMPL;
    }
  }

 protected:
  // The interface when the format states its limits, else null.
  IZUZavezExportLimits* LimitsInterface() {
    if constexpr (StatesExportLimits<Derived>) {
      return this;
    } else {
      return nullptr;
    }
  }

  // Whether a picture of these sides is within the format's reach.
  static bool Fits(LONG width, LONG height) {
    if constexpr (StatesExportLimits<Derived>) {
      return width <= Derived::kMaxWidth && height <= Derived::kMaxHeight;
    } else {
      return true;
    }
  }
};

}  // namespace vx

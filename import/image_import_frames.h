// IZUZavezImageFrames for the importer objects whose format holds several frames or pages. A
// reader that can count them provides
//   int32_t FrameCount();   // 1 or more; throws on a file it cannot walk
// and its importer object then answers the interface; the others do not. A reader whose frames
// are a document's pages says so with
//   static constexpr bool kCountsPages = true;
#pragma once

#include <concepts>
#include <cstdint>

#include "vximgio/vximgio.h"

namespace vx {

template <class Reader>
concept CountsFrames = requires(Reader& reader) {
  { reader.FrameCount() } -> std::convertible_to<int32_t>;
};

template <class Reader>
concept CountsPages = requires {
  requires Reader::kCountsPages;
};

class ImageImportFrames : public IZUZavezImageFrames {
 public:
  // E_POINTER for a null pointer, E_FAIL when the count cannot be had.
  HRESULT GetFrameCount(LONG* frameCount) override {
    if (frameCount == nullptr) return E_POINTER;
    try {
      *frameCount = CountFrames();
      return S_OK;
    } catch (...) {
      return E_FAIL;
    }
  }

  HRESULT GetFrameKind(tagVXT_FRAME_KIND* kind) override {
    if (kind == nullptr) return E_POINTER;
    *kind = FramesArePages() ? VXT_FRAMES_PAGES : VXT_FRAMES_ANIMATION;
    return S_OK;
  }

 protected:
  virtual int32_t CountFrames() = 0;
  virtual bool FramesArePages() const = 0;
};

}  // namespace vx

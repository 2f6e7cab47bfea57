/*
 * Opens a PNG decoder under a pass-through filter, then reads the rows of every pass into a
 * bottom-up buffer, once per object.
 */
#include "import/png/png_image_import.h"

#include <memory>

#include "core/checked.h"
#include "import/png/png_decoder.h"

namespace vx {

HRESULT PngImageImport::OpenFile(const OLECHAR* fileName) {
  try {
    auto decoder = std::make_unique<PngDecoder>();
    decoder->Initialize(fileName, params_);
    chain_ = InputChain(std::make_unique<InputFilter>(), std::move(decoder));
    width_ = params_.width;
    height_ = params_.height;
    alphaDeep_ = (params_.colorType & PNG_COLOR_MASK_ALPHA) != 0 ? params_.bitDepth : 0;
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

void PngImageImport::ImportRows(uint8_t* pData) {
  if (imported_) throw ERR_READ;
  imported_ = true;
  const int32_t rowBytes = PixelRowBytes(width_);
  // Every pass delivers height_ rows into the same buffer, because a later pass supplies only some
  // pixels and relies on the earlier ones still being there.
  for (int32_t pass = 0; pass < params_.passes; ++pass) {
    for (int32_t i = 0; i < height_; ++i) {
      ReadExactly(*chain_.head(), RowAt(pData, height_ - 1 - i), rowBytes);
    }
  }
}

}  // namespace vx

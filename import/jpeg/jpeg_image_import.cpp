/*
 * Opens a JPEG decoder beneath a plain InputFilter, keeps the picture's size and turns any
 * exception on the way into E_FAIL; rows are later pulled through the chain's head.
 */
#include "import/jpeg/jpeg_image_import.h"

#include <memory>

#include "import/jpeg/jpeg_decoder.h"

namespace vx {

HRESULT JpegImageImport::OpenFile(const OLECHAR* fileName) {
  try {
    auto decoder = std::make_unique<JpegDecoder>();
    JpegImageInfo info;
    decoder->Initialize(fileName, info);
    chain_ = InputChain(std::make_unique<InputFilter>(), std::move(decoder));
    width_ = info.width;
    height_ = info.height;
    alphaDeep_ = 0;
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

void JpegImageImport::ImportRows(uint8_t* pData) { ReadRowsThroughHead(pData, true); }

}  // namespace vx

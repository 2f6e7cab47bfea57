#include "import/image_import.h"

#include "core/checked.h"

namespace vx {

void* ImageImport::FindInterface(REFIID riid) {
  return riid == IID_IZUZavezImport ? static_cast<IZUZavezImport*>(this) : nullptr;
}

HRESULT ImageImport::GetWidth(LONG* width) {
  if (width == nullptr) return E_POINTER;
  *width = width_;
  return S_OK;
}

HRESULT ImageImport::GetHeight(LONG* height) {
  if (height == nullptr) return E_POINTER;
  *height = height_;
  return S_OK;
}

HRESULT ImageImport::GetDimensions(LONG* width, LONG* height) {
  if (width == nullptr || height == nullptr) return E_POINTER;
  *width = width_;
  *height = height_;
  return S_OK;
}

HRESULT ImageImport::GetAlphaDeep(LONG* alphaDeep) {
  if (alphaDeep == nullptr) return E_POINTER;
  *alphaDeep = alphaDeep_;
  return S_OK;
}

HRESULT ImageImport::Import(BYTE* pData, LONG dataSize) {
  try {
    // An empty picture needs no buffer at all.
    const size_t needed = ImageBufferBytes(width_, height_);
    if (dataSize < 0 || needed > static_cast<size_t>(dataSize) || (pData == nullptr && needed > 0))
      return E_FAIL;
    ImportRows(pData);
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

void ImageImport::ReadRowsThroughHead(uint8_t* pData, bool topDown) {
  const int32_t rowBytes = PixelRowBytes(width_);
  for (int32_t i = 0; i < height_; ++i) {
    const int32_t r = topDown ? height_ - 1 - i : i;
    ReadExactly(*chain_.head(), RowAt(pData, r), rowBytes);
  }
}

}  // namespace vx

/*
 * Puts a format's ImageReader behind the COM importer interfaces: each call goes to reader(), and
 * calls that open, scale, convert or decode turn exceptions into E_FAIL so that none reaches the
 * caller. OpenFile comes first and passes the reader's facts, metadata and damage to the base
 * classes that answer for them. After that importBegun_ divides the object's life: size and colour
 * requests are taken only until Import starts decoding.
 */
#include "import/image_import.h"

#include "core/checked.h"

namespace vx {

// The result is a void pointer, so each cast must pick the base subobject whose vtable matches
// riid; returning plain this would hand out the wrong one.
void* ImageImport::FindInterface(REFIID riid) {
  if (riid == IID_IZUZavezImport) return static_cast<IZUZavezImport*>(this);
  if (riid == IID_IZUZavezImageMetadata) return static_cast<IZUZavezImageMetadata*>(this);
  if (riid == IID_IZUZavezScaledImport) return static_cast<IZUZavezScaledImport*>(this);
  if (riid == IID_IZUZavezImageMetadataEx) return static_cast<IZUZavezImageMetadataEx*>(this);
  if (riid == IID_IZUZavezImportColor) return static_cast<IZUZavezImportColor*>(this);
  if (riid == IID_IZUZavezImportDamage) return static_cast<IZUZavezImportDamage*>(this);
  return nullptr;
}

HRESULT ImageImport::GetWidth(LONG* width) {
  if (width == nullptr) return E_POINTER;
  *width = reader().width();
  return S_OK;
}

HRESULT ImageImport::GetHeight(LONG* height) {
  if (height == nullptr) return E_POINTER;
  *height = reader().height();
  return S_OK;
}

HRESULT ImageImport::GetDimensions(LONG* width, LONG* height) {
  if (width == nullptr || height == nullptr) return E_POINTER;
  *width = reader().width();
  *height = reader().height();
  return S_OK;
}

HRESULT ImageImport::GetAlphaDeep(LONG* alphaDeep) {
  if (alphaDeep == nullptr) return E_POINTER;
  *alphaDeep = reader().alphaDeep();
  return S_OK;
}

HRESULT ImageImport::Import(BYTE* pData, LONG dataSize) {
  try {
    // An empty picture needs no buffer at all.
    const size_t needed = ImageBufferBytes(reader().deliveredWidth(), reader().deliveredHeight());
    // The sign is tested first because a dataSize of -1 cast to size_t would pass as a huge
    // buffer.
    if (dataSize < 0 || needed > static_cast<size_t>(dataSize) || (pData == nullptr && needed > 0))
      return E_FAIL;
    // Set only once the buffer is accepted, so a caller refused here may still change the size; a
    // decode that fails midway does close RequestSize.
    importBegun_ = true;
    // What the read met is kept however it ends.
    struct Keep {
      // The destructor runs on return and while an exception unwinds, so GetDamage can describe a
      // failed decode too.
      ImageImport& self;
      ~Keep() { self.KeepDamage(self.reader().damage()); }
    } keep{*this};
    reader().ReadImage(pData);
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT ImageImport::RequestSize(LONG width, LONG height, LONG* deliveredWidth,
                                 LONG* deliveredHeight) {
  if (deliveredWidth == nullptr || deliveredHeight == nullptr) return E_POINTER;
  if (width < 1 || height < 1) return E_INVALIDARG;
  if (importBegun_) return E_FAIL;
  try {
    reader().ScaleTo(width, height);
  } catch (...) {
    return E_FAIL;
  }
  *deliveredWidth = reader().deliveredWidth();
  *deliveredHeight = reader().deliveredHeight();
  return S_OK;
}

HRESULT ImageImport::GetDeliveredSize(LONG* width, LONG* height) {
  if (width == nullptr || height == nullptr) return E_POINTER;
  *width = reader().deliveredWidth();
  *height = reader().deliveredHeight();
  return S_OK;
}

HRESULT ImageImport::OpenFile(const OLECHAR* fileName) {
  try {
    reader().Open(fileName);
    KeepMetadata(reader().facts(), reader().alphaDeep(), reader().TakeMetadata());
    KeepDamage(reader().damage());
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT ImageImport::ConvertThroughProfile(LONG enable) {
  if (importBegun_) return E_FAIL;
  try {
    return reader().ConvertCmykThroughProfile(enable != 0) ? S_OK : S_FALSE;
  } catch (...) {
    return E_FAIL;
  }
}

void ImageImport::ReadTrailingMetadata(ImageMetadata& metadata) {
  reader().ReadTrailingMetadata(metadata);
}

}  // namespace vx

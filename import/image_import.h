// The common importer contract: an importer object opened by its creator's Create, asked for
// its size, then filled into the caller's 32-bit bottom-up buffer by Import.
#pragma once

#include "core/streams.h"
#include "object/com_object.h"
#include "vximgio/vximgio.h"

namespace vx {

// Base of the four importer objects. A format provides OpenFile (build the chain, read and
// check the header, set width/height/alphaDeep) and ImportRows (fill the buffer, throwing on
// failure).
class ImageImport : public ObjectRoot, public IZUZavezImport {
 public:
  static constexpr CountModel kCountModel = CountModel::Atomic;

  HRESULT FinalConstruct() { return AggregateFreeThreadedMarshaler(); }
  void* FindInterface(REFIID riid);

  HRESULT GetWidth(LONG* width) override;
  HRESULT GetHeight(LONG* height) override;
  HRESULT GetDimensions(LONG* width, LONG* height) override;
  HRESULT GetAlphaDeep(LONG* alphaDeep) override;
  // E_FAIL, writing nothing, when dataSize is below width x height x 4 or pData is null
  // (null is fine for an empty picture).
  HRESULT Import(BYTE* pData, LONG dataSize) override;

  // S_OK, or E_FAIL when the file cannot be opened or its header is refused.
  virtual HRESULT OpenFile(const OLECHAR* fileName) = 0;

 protected:
  // Fills width x height x 4 bytes at pData; throws on failure.
  virtual void ImportRows(uint8_t* pData) = 0;

  // Start of buffer row r (0 = bottom row).
  uint8_t* RowAt(uint8_t* pData, int32_t r) const {
    return pData + static_cast<size_t>(r) * static_cast<size_t>(width_) * 4;
  }
  // Reads height rows through the chain's head: file row i goes to buffer row i when the file
  // is stored bottom-up, to row height-1-i when top-down. A short row throws ERR_READ.
  void ReadRowsThroughHead(uint8_t* pData, bool topDown);

  LONG width_ = 0;
  LONG height_ = 0;
  LONG alphaDeep_ = 0;
  InputChain chain_;
};

// The creator class of one format: stateless, free-threaded, makes ImportT objects.
template <class ImportT>
class ImageImportCreator : public ObjectRoot, public IZUZavezImportCreator {
 public:
  static constexpr CountModel kCountModel = CountModel::Atomic;

  HRESULT FinalConstruct() { return AggregateFreeThreadedMarshaler(); }
  void* FindInterface(REFIID riid) {
    return riid == IID_IZUZavezImportCreator ? static_cast<IZUZavezImportCreator*>(this) : nullptr;
  }

  HRESULT Create(BSTR fileName, IZUZavezImport** ppImage) override {
    if (ppImage == nullptr) return E_POINTER;
    comrt::ComPtr<IUnknown> holder;
    ImportT* object = nullptr;
    const HRESULT hr = CreateComObject<ImportT, ImportT::kCountModel>(holder, &object);
    if (FAILED(hr)) return hr;
    const HRESULT opened = object->OpenFile(fileName);
    if (opened != S_OK) return opened;  // the holder destroys the object
    IZUZavezImport* result = object;
    result->AddRef();
    *ppImage = result;
    return S_OK;
  }
};

}  // namespace vx

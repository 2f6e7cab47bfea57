// The common importer contract: an importer object opened by its creator's Create, asked for
// its size, then filled into the caller's 32-bit bottom-up buffer by Import. The format's work
// is its reader's.
#pragma once

#include "import/image_import_damage.h"
#include "import/image_import_frames.h"
#include "import/image_import_metadata.h"
#include "import/image_reader.h"
#include "object/com_object.h"
#include "vximgio/vximgio.h"

namespace vx {

// Base of the importer objects; those whose reader states the facts and metadata also answer
// IZUZavezImageMetadata and IZUZavezImageMetadataEx, and those whose reader converts CMYK
// IZUZavezImportColor. Every one answers IZUZavezImportDamage, and IZUZavezScaledImport,
// delivering what its reader's ScaleTo chooses.
class ImageImport : public ObjectRoot,
                    public IZUZavezImport,
                    public ImageImportMetadata,
                    public ImageImportDamage,
                    public IZUZavezScaledImport,
                    public IZUZavezImportColor {
 public:
  static constexpr CountModel kCountModel = CountModel::Atomic;

  HRESULT FinalConstruct() { return AggregateFreeThreadedMarshaler(); }
  void* FindInterface(REFIID riid);

  HRESULT GetWidth(LONG* width) override;
  HRESULT GetHeight(LONG* height) override;
  HRESULT GetDimensions(LONG* width, LONG* height) override;
  HRESULT GetAlphaDeep(LONG* alphaDeep) override;
  // E_FAIL, writing nothing, when dataSize is below the delivered width x height x 4 or pData
  // is null (null is fine for an empty picture).
  HRESULT Import(BYTE* pData, LONG dataSize) override;

  HRESULT RequestSize(LONG width, LONG height, LONG* deliveredWidth,
                      LONG* deliveredHeight) override;
  HRESULT GetDeliveredSize(LONG* width, LONG* height) override;
  // IZUZavezImportColor
  HRESULT ConvertThroughProfile(LONG enable) override;

  // S_OK, or E_FAIL when the file cannot be opened or its header is refused.
  HRESULT OpenFile(const OLECHAR* fileName);

 protected:
  virtual ImageReader& reader() = 0;
  void ReadTrailingMetadata(ImageMetadata& metadata) override;

 private:
  // a request after Import would describe pixels already delivered
  bool importBegun_ = false;
};

// The importer object of one format, over its own reader; it answers IZUZavezImageFrames
// when the reader counts frames.
template <class Reader>
class FormatImageImport : public ImageImport, public ImageImportFrames {
 public:
  void* FindInterface(REFIID riid) {
    if ((riid == IID_IZUZavezImageMetadata || riid == IID_IZUZavezImageMetadataEx) &&
        !Reader::kStatesMetadata)
      return nullptr;
    if (riid == IID_IZUZavezImportColor && !Reader::kConvertsCmyk) return nullptr;
    if (riid == IID_IZUZavezImageFrames)
      return CountsFrames<Reader> ? static_cast<IZUZavezImageFrames*>(this) : nullptr;
    return ImageImport::FindInterface(riid);
  }

 protected:
  ImageReader& reader() override { return reader_; }
  int32_t CountFrames() override {
    if constexpr (CountsFrames<Reader>) {
      return reader_.FrameCount();
    } else {
      return 1;
    }
  }
  bool FramesArePages() const override { return CountsPages<Reader>; }

 private:
  Reader reader_;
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

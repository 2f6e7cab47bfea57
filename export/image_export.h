// The common exporter contract: settings held by the object, edited through its settings
// interface, named page for editing, persisted as a marker-led record, and Export, which
// writes the caller's 32-bit bottom-up buffer in one call.
//
// A format's class derives from ImageExport<Derived, SettingsInterface> and provides:
//   static constexpr const CLSID* kClassId;    // its own class identifier
//   static constexpr const CLSID* kMarker;     // the record's leading identifier
//   static constexpr const CLSID* kPageId;     // its settings page
//   static constexpr ULONG kRecordSize;        // GetSizeMax
//   static constexpr const IID& kSettingsIid;   // its settings interface
//   using Fields = ...;                         // its settings, one copyable value
//   Fields& LiveFields();                       // the settings in use
//   void SetDefaults();
//   static void LoadFields(RecordReader&, Fields&);  // after the marker, into a copy; throws
//   void SaveFields(RecordWriter&);            // after the marker; throws
//   static HRESULT PersistFailure(HRESULT streamResult);  // optional, default E_FAIL
//   void WriteFile(const OLECHAR* fileName, LONG width, LONG height, const BYTE* data);  // throws
//   void* FindMoreInterface(REFIID);           // optional: interfaces beyond the common ones
//   bool KeepsAlpha() const;  static constexpr LONG kMaxWidth, kMaxHeight;  // optional limits
// The writing itself is the format's writer's, which needs no component runtime. A format
// whose files can hold metadata also derives from ImageExportMetadata, and its objects then
// answer IZUZavezExportMetadata and IZUZavezExportMetadataEx; one that describes its settings
// derives from ExportSettings (export/export_settings.h) and answers IZUZavezExportSettings.
#pragma once

#include <atomic>
#include <type_traits>

#include "comrt/alloc.h"
#include "comrt/objidl.h"
#include "comrt/ocidl.h"
#include "export/image_export_limits.h"
#include "export/image_export_metadata.h"
#include "export/settings_record.h"
#include "object/com_object.h"
#include "vximgio/vximgio.h"

namespace vx {

template <class Derived, class Settings>
class ImageExport : public ObjectRoot,
                    public IZUZavezExport,
                    public Settings,
                    public ISpecifyPropertyPages,
                    public IPersistStream,
                    public ImageExportLimits<Derived> {
 public:
  static constexpr CountModel kCountModel = CountModel::Plain;

  HRESULT FinalConstruct() {
    self().SetDefaults();
    return S_OK;
  }

  void* FindInterface(REFIID riid) {
    if (riid == IID_IZUZavezExport) return static_cast<IZUZavezExport*>(this);
    if (riid == Derived::kSettingsIid) return static_cast<Settings*>(this);
    if (riid == IID_ISpecifyPropertyPages) return static_cast<ISpecifyPropertyPages*>(this);
    if (riid == IID_IPersistStream) return static_cast<IPersistStream*>(this);
    if (riid == IID_IZUZavezExportLimits) return this->LimitsInterface();
    if constexpr (std::is_base_of_v<ImageExportMetadata, Derived>) {
      if (riid == IID_IZUZavezExportMetadata) return static_cast<IZUZavezExportMetadata*>(&self());
      if (riid == IID_IZUZavezExportMetadataEx)
        return static_cast<IZUZavezExportMetadataEx*>(&self());
    }
    if constexpr (std::is_base_of_v<IZUZavezExportSettings, Derived>) {
      if (riid == IID_IZUZavezExportSettings) return static_cast<IZUZavezExportSettings*>(&self());
    }
    // Interfaces a format adds after the common ones.
    if constexpr (requires(Derived & d) { d.FindMoreInterface(riid); }) {
      return self().FindMoreInterface(riid);
    }
    return nullptr;  // IPersist alone is not answered
  }

  // IZUZavezExport. Null data or name fail; a side of 0 or less, or one beyond the format's
  // limits, is out of range; all before any file is made or touched.
  HRESULT Export(BSTR fileName, LONG width, LONG height, BYTE* data) override {
    if (fileName == nullptr || data == nullptr) return E_FAIL;
    if (width <= 0 || height <= 0) return E_INVALIDARG;
    if (!ImageExportLimits<Derived>::Fits(width, height)) return E_INVALIDARG;  // beyond the format
    try {
      self().WriteFile(fileName, width, height, data);
      return S_OK;
    } catch (...) {
      return E_FAIL;
    }
  }

  // ISpecifyPropertyPages
  HRESULT GetPages(CAUUID* pages) override {
    if (pages == nullptr) return E_POINTER;
    pages->pElems = nullptr;
    auto* ids = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (ids == nullptr) return E_OUTOFMEMORY;
    ids[0] = *Derived::kPageId;
    pages->pElems = ids;
    pages->cElems = 1;
    return S_OK;
  }

  // IPersist
  HRESULT GetClassID(CLSID* clsid) override {
    if (clsid == nullptr) return E_POINTER;
    *clsid = *Derived::kClassId;
    return S_OK;
  }

  // IPersistStream
  HRESULT IsDirty() override { return dirty_.load() != 0 ? S_OK : S_FALSE; }

  // The record is read into a copy, taken only when the whole of it was good: a failed Load
  // leaves the settings and the dirty flag as they were.
  HRESULT Load(IStream* stream) override {
    if (stream == nullptr) return E_POINTER;
    try {
      RecordReader reader(stream);
      if (reader.ReadGuid() != *Derived::kMarker) return E_FAIL;
      typename Derived::Fields loaded = self().LiveFields();
      Derived::LoadFields(reader, loaded);
      self().LiveFields() = loaded;
    } catch (HRESULT hr) {
      return Derived::PersistFailure(hr);
    } catch (...) {
      return E_FAIL;
    }
    ClearDirty();
    return S_OK;
  }

  HRESULT Save(IStream* stream, BOOL clearDirty) override {
    if (stream == nullptr) return E_POINTER;
    try {
      RecordWriter writer(stream);
      writer.WriteGuid(*Derived::kMarker);
      self().SaveFields(writer);
    } catch (HRESULT hr) {
      return Derived::PersistFailure(hr);
    } catch (...) {
      return E_FAIL;
    }
    if (clearDirty) ClearDirty();
    return S_OK;
  }

  HRESULT GetSizeMax(ULARGE_INTEGER* size) override {
    if (size == nullptr) return E_POINTER;
    size->QuadPart = Derived::kRecordSize;
    return S_OK;
  }

  static HRESULT PersistFailure(HRESULT) { return E_FAIL; }

 protected:
  void MarkDirty() { dirty_.exchange(1); }
  void ClearDirty() { dirty_.exchange(0); }

 private:
  Derived& self() { return static_cast<Derived&>(*this); }

  std::atomic<int32_t> dirty_{0};
};

}  // namespace vx

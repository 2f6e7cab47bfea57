// ImageExportQuery: the export formats' filter string, exporters with settings loaded from
// the host's storage, and the settings frame that saves them back.
#pragma once

#include "comrt/com_ptr.h"
#include "comrt/objidl.h"
#include "object/com_object.h"
#include "vximgio/vximgio.h"

namespace vx {

struct FormatList;

// The settings stream's name for an exporter: its class identifier's text without the
// opening brace, cut to 30 characters. Null when the identifier cannot be had. Free with
// CoTaskMemFree.
LPOLESTR MakeStreamName(IPersistStream* persist);

// The page identifiers of every exporter of the list, and one reference to each exporter
// that gave pages. Free pages and objects with CoTaskMemFree after releasing the objects.
HRESULT CollectPages(const FormatList& list, CLSID** pages, ULONG* pageCount, IUnknown*** objects,
                     ULONG* objectCount);

class ImageExportQuery : public ObjectRoot, public IZUZavezExportQuery {
 public:
  static constexpr CountModel kCountModel = CountModel::Atomic;

  HRESULT FinalConstruct();
  void* FindInterface(REFIID riid);

  HRESULT GetExportFilterString(BSTR* filter) override;
  HRESULT GetExportObject(BSTR fileName, LONG filterIndex, IStorage* pStorage,
                          IZUZavezExport** obj) override;
  HRESULT ConfigureExport(HWND hwndOwner, LONG index, IStorage* pStorage) override;

 private:
  // The exporter of the filter entry, or else of the file name's extension.
  HRESULT CreateExporter(BSTR fileName, LONG filterIndex,
                         comrt::ComPtr<IZUZavezExport>& exporter) const;
  HRESULT ConfigureOne(HWND owner, size_t index, IStorage* storage);
  HRESULT ConfigureAll(HWND owner, IStorage* storage);

  const FormatList* formats_ = nullptr;
};

}  // namespace vx

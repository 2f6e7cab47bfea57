// OleCreatePropertyFrame: the pages are created by class, after the terminal is known to be
// usable, so that a frame that cannot show creates nothing.
#include "comrt/com.h"
#include "runtime/ui/property_frame.h"

COMRT_API HRESULT OleCreatePropertyFrame(HWND, UINT, UINT, LPCOLESTR caption, ULONG cObjects,
                                         IUnknown** objects, ULONG cPages, CLSID* pages, LCID lcid,
                                         DWORD, void*) {
  if ((cObjects > 0 && objects == nullptr) || cPages == 0 || pages == nullptr) {
    return E_INVALIDARG;
  }
  try {
    comrt::ui::FrameIo io;
    const HRESULT opened = comrt::ui::OpenFrameIo(io);
    if (FAILED(opened)) return opened;
    std::vector<comrt::ComPtr<IPropertyPage>> held;
    for (ULONG i = 0; i < cPages; ++i) {
      comrt::ComPtr<IPropertyPage> page;
      const HRESULT hr = CoCreateInstance(pages[i], nullptr, CLSCTX_INPROC_SERVER,
                                          IID_IPropertyPage, page.PutVoid());
      if (FAILED(hr)) return hr;
      held.push_back(std::move(page));
    }
    return comrt::ui::ShowPropertyFrame(io, caption, cObjects, objects, std::move(held), lcid);
  } catch (...) {
    return comrt::ui::ResultOfFailure();
  }
}

#include "comrt/ui.h"
#include "query/query_environment.h"

namespace vx {

namespace {
// The runtime's modal property frame, at the owner's origin, in the system's locale.
class SystemFrameApi final : public FrameApi {
 public:
  HRESULT Show(HWND owner, LPCOLESTR caption, ULONG objectCount, IUnknown** objects,
               ULONG pageCount, CLSID* pages) override {
    return OleCreatePropertyFrame(owner, 0, 0, caption, objectCount, objects, pageCount, pages, 0,
                                  0, nullptr);
  }
};
}  // namespace

FrameApi& SystemFrame() {
  static SystemFrameApi frame;
  return frame;
}

}  // namespace vx

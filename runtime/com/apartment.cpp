// Initialization is a per-thread counter: nothing here depends on apartments, but callers
// rely on the first call answering S_OK, later ones S_FALSE, and a change of mode failing.
#include "comrt/com.h"

namespace {
thread_local ULONG initCount = 0;
thread_local DWORD initMode = 0;

constexpr DWORD ModeOf(DWORD coinit) { return coinit & COINIT_APARTMENTTHREADED; }
}  // namespace

COMRT_API HRESULT CoInitializeEx(void* /*reserved*/, DWORD coinit) {
  if (initCount > 0) {
    if (ModeOf(coinit) != initMode) return RPC_E_CHANGED_MODE;
    ++initCount;
    return S_FALSE;
  }
  initMode = ModeOf(coinit);
  initCount = 1;
  return S_OK;
}

COMRT_API HRESULT CoInitialize(void* reserved) {
  return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

COMRT_API void CoUninitialize() {
  if (initCount > 0) --initCount;
}

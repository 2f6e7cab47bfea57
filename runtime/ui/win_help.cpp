// There is no help viewer on this system: WinHelpW accepts the call and remembers it.
#include "runtime/ui/win_help.h"

#include <algorithm>
#include <mutex>
#include <string>

namespace {

// One record shared by both functions below, which hold the lock for their whole body so the count
// and the last call's values stay consistent.
struct HelpCalls {
  std::mutex lock;
  UINT count = 0;
  std::u16string file;
  UINT command = 0;
  ULONG_PTR data = 0;
};
HelpCalls& Calls() {
  static HelpCalls calls;
  return calls;
}

}  // namespace

COMRT_API BOOL WinHelpW(HWND, LPCWSTR helpFile, UINT command, ULONG_PTR data) {
  std::lock_guard<std::mutex> guard(Calls().lock);
  ++Calls().count;
  Calls().file = helpFile == nullptr ? u"" : helpFile;
  Calls().command = command;
  Calls().data = data;
  return TRUE;
}

UINT comrt::ui::WinHelpCalls(LPWSTR helpFile, UINT cch, UINT* command, ULONG_PTR* data) {
  std::lock_guard<std::mutex> guard(Calls().lock);
  if (helpFile != nullptr && cch > 0) {
    // One place is kept for the terminator: with cch 4, "a.hlp" copies three characters and the
    // zero goes to index 3.
    const size_t n = std::min<size_t>(Calls().file.size(), cch - 1);
    Calls().file.copy(helpFile, n);
    helpFile[n] = 0;
  }
  if (command != nullptr) *command = Calls().command;
  if (data != nullptr) *data = Calls().data;
  return Calls().count;
}

// Helpers shared by the window and frame tests: a dialog procedure that records what it is
// sent, keys delivered as the platform's messages, and screen text.
#pragma once

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "comrt/ui.h"
#include "runtime/testing/comrt_testing.h"

namespace uitest {

struct Event {
  UINT msg;
  WORD low;   // control id or scroll code
  WORD high;  // notification code
  LPARAM lParam;
};

std::vector<Event>& Recorded();
// Records WM_COMMAND and WM_HSCROLL; answers TRUE to WM_INITDIALOG.
INT_PTR Recorder(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// A key as a user presses it: key down and key up to the dialog holding the focus.
void Press(HWND dialog, WORD virtualKey);
void Type(HWND dialog, const std::u16string& text);
std::u16string TextOf(HWND dialog, int id);
std::string ScreenOf(HWND dialog);
std::string FrameScreen();

// Keys (and checks between them) fed to the frame in order.
class Script {
 public:
  using Step = std::variant<ComrtKey, std::function<void()>>;
  explicit Script(std::vector<Step> steps) : steps_(std::move(steps)) {}
  static BOOL Next(void* context, ComrtKey* key);
  // Installs the script as the frame's key source for the current scope.
  class Installed {
   public:
    explicit Installed(Script& script) { ComrtSetKeySourceForTesting(&Script::Next, &script); }
    ~Installed() { ComrtSetKeySourceForTesting(nullptr, nullptr); }
  };

 private:
  std::vector<Step> steps_;
  size_t at_ = 0;
};

ComrtKey Key(WORD vk, bool shift = false, bool control = false);
ComrtKey Char(char16_t ch);
ComrtKey Alt(char16_t ch);

}  // namespace uitest

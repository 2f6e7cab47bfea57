/*
 * Feeds input to dialogs and frames and reads back what they draw. Single dialogs get messages
 * straight through Deliver, while an open frame pulls its keys from a Script. Notifications caught
 * by Recorder collect in one list shared by the whole process, so entries stay until a test clears
 * them.
 */
#include "tests/runtime/ui/ui_test_support.h"

namespace uitest {

std::vector<Event>& Recorded() {
  static std::vector<Event> events;
  return events;
}

INT_PTR Recorder(HWND, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND || msg == WM_HSCROLL) {
    Recorded().push_back(Event{msg, LOWORD(wParam), HIWORD(wParam), lParam});
    return TRUE;
  }
  return msg == WM_INITDIALOG ? TRUE : FALSE;
}

namespace {
void Deliver(HWND dialog, UINT message, WPARAM wParam) {
  MSG msg{};
  // Keys go to the focused control; without a focus the dialog itself is the target.
  msg.hwnd = GetFocus() != nullptr ? GetFocus() : dialog;
  msg.message = message;
  msg.wParam = wParam;
  IsDialogMessageW(dialog, &msg);
}
}  // namespace

void Press(HWND dialog, WORD virtualKey) {
  Deliver(dialog, WM_KEYDOWN, virtualKey);
  Deliver(dialog, WM_KEYUP, virtualKey);
}

void Type(HWND dialog, const std::u16string& text) {
  for (char16_t c : text) Deliver(dialog, WM_CHAR, c);
}

std::u16string TextOf(HWND dialog, int id) {
  WCHAR buffer[128];
  const UINT n = GetDlgItemTextW(dialog, id, buffer, 128);
  return std::u16string(buffer, n);
}

std::string ScreenOf(HWND dialog) {
  // Called twice: the first call, without a buffer, returns the needed size. That includes the
  // terminator, which pop_back removes.
  std::string text(ComrtDialogScreenTextForTesting(dialog, nullptr, 0), '\0');
  ComrtDialogScreenTextForTesting(dialog, text.data(), text.size());
  text.pop_back();
  return text;
}

std::string FrameScreen() {
  std::string text(ComrtFrameScreenTextForTesting(nullptr, 0), '\0');
  ComrtFrameScreenTextForTesting(text.data(), text.size());
  text.pop_back();
  return text;
}

BOOL Script::Next(void* context, ComrtKey* key) {
  auto* script = static_cast<Script*>(context);
  while (script->at_ < script->steps_.size()) {
    // The index moves on before the step runs. Checks run between keys, so they see the screen
    // left by the previous key.
    Step& step = script->steps_[script->at_++];
    if (auto* check = std::get_if<std::function<void()>>(&step)) {
      (*check)();
      continue;
    }
    *key = std::get<ComrtKey>(step);
    return TRUE;
  }
  return FALSE;
}

ComrtKey Key(WORD vk, bool shift, bool control) {
  return ComrtKey{vk, 0, static_cast<BYTE>(shift), static_cast<BYTE>(control), 0};
}
ComrtKey Char(char16_t ch) { return ComrtKey{0, ch, 0, 0, 0}; }
ComrtKey Alt(char16_t ch) { return ComrtKey{0, ch, 0, 0, 1}; }

}  // namespace uitest

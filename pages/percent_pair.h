// A percentage shown in a slider and in the edit box beside it, which follow each other: moving
// the slider writes the box, typing into the box (at most three characters) moves the slider,
// and the box shows the limited value again when it loses the focus. The JPEG and WebP pages
// keep their quality in one.
#pragma once

#include "pages/settings_page.h"

namespace vx {

class SettingsPage::PercentPair {
 public:
  PercentPair(SettingsPage& page, int slider, int box) : page_(page), slider_(slider), box_(box) {}

  // Range 0..100, page step and ticks every 10, three typed characters; the value is 0.
  void Init();
  // Stores the value, then shows it in both, so that the box's change notification finds it
  // already there and marks nothing.
  void Show(LONG value);
  // The slider's position, which becomes the value (Apply reads the slider).
  LONG TakeSliderPosition();
  void Enable(bool enable) const;
  LONG value() const { return value_; }

  // WM_HSCROLL: true when it came from this slider. A new position marks the page dirty.
  bool OnHScroll(WPARAM wParam, HWND slider);
  // WM_COMMAND: true when it came from this box (a change or the loss of the focus).
  bool OnCommand(int id, UINT code);

 private:
  SettingsPage& page_;
  int slider_;
  int box_;
  LONG value_ = 0;
};

}  // namespace vx

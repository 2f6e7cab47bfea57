// The modal property frame: tabs for the pages, the active page, OK, Cancel and Apply.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "comrt/com_ptr.h"
#include "runtime/ui/screen_grid.h"
#include "runtime/ui/terminal.h"

namespace comrt::ui {

class FrameSite;

// Where the frame reads keys and shows its screen: the injected test source, or the terminal.
struct FrameIo {
  std::function<bool(ComrtKey*)> read;
  std::function<void(const ScreenGrid&)> show;
  std::unique_ptr<Terminal> terminal;
};
// E_FAIL (and nothing shown) when there is neither a test source nor a usable terminal.
HRESULT OpenFrameIo(FrameIo& io);

class PropertyFrame {
 public:
  PropertyFrame(std::u16string caption, std::vector<IUnknown*> objects,
                std::vector<ComPtr<IPropertyPage>> pages, LCID lcid);
  ~PropertyFrame();
  PropertyFrame(const PropertyFrame&) = delete;
  PropertyFrame& operator=(const PropertyFrame&) = delete;

  // Runs until OK or Cancel closes the frame (or the keys run out); S_OK.
  HRESULT Run(FrameIo& io);

  // From the page sites and the frame's buttons.
  void OnPageDirty();
  void OnButton(int id);

 private:
  struct Tab {
    ComPtr<IPropertyPage> page;
    FrameSite* site = nullptr;
    std::u16string title;
    char16_t accelerator = 0;
    SIZE cells{};
    bool live = false;  // activated and not yet deactivated
    HWND window = nullptr;
  };

  void Open();
  void Close();
  void Layout();
  void Activate(size_t index);
  void SwitchTo(size_t index);
  void Deactivate(Tab& tab);
  void FocusFirstControl();
  void ApplyDirtyPages();
  void PressMnemonic(char16_t letter);
  void Dispatch(const ComrtKey& key);
  void Offer(UINT message, WPARAM wParam);
  HWND PageWindow() const;
  ScreenGrid Render() const;

  std::u16string caption_;
  std::vector<IUnknown*> objects_;
  std::vector<Tab> tabs_;
  LCID lcid_;
  HWND frame_ = nullptr;
  HWND ok_ = nullptr, cancel_ = nullptr, apply_ = nullptr;
  size_t active_ = 0;
  bool closed_ = false;
  SIZE pageCells_{};
  int width_ = 0, height_ = 0;
};

// Shows the frame for the pages given; the shared path of OleCreatePropertyFrame.
HRESULT ShowPropertyFrame(FrameIo& io, LPCOLESTR caption, ULONG cObjects, IUnknown** objects,
                          std::vector<ComPtr<IPropertyPage>> pages, LCID lcid);

// The frame for page objects the caller made, instead of classes to create.
HRESULT ShowPropertyFrameWithPages(LPCOLESTR caption, ULONG cObjects, IUnknown** objects,
                                   ULONG cPages, IPropertyPage** pages, LCID lcid);

// Inside a catch block: the result code for the exception being handled.
HRESULT ResultOfFailure();

}  // namespace comrt::ui

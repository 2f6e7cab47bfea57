// SettingsPage: what the four settings pages share. A property page that shows one dialog
// from the module's resources, loads its controls from the first object that answers the
// page's settings interface, tells its site once per run of unapplied changes, and writes the
// controls to every such object on Apply.
//
// A page class provides its resource ids and the four steps below; the dialog's messages
// reach it through one dialog procedure that finds the page in the dialog's user data.
#pragma once

#include <vector>

#include "comrt/ocidl.h"
#include "comrt/ui.h"
#include "object/com_object.h"

namespace vx {

struct PageResources {
  UINT dialog;
  UINT title;
  UINT helpFile;
  UINT docString;
};

class SettingsPage : public ObjectRoot, public IPropertyPage {
 public:
  static constexpr CountModel kCountModel = CountModel::Plain;

  explicit SettingsPage(const PageResources& resources) : resources_(resources) {}
  ~SettingsPage() override;

  void* FindInterface(REFIID riid);

  // IPropertyPage
  HRESULT SetPageSite(IPropertyPageSite* site) override;
  HRESULT Activate(HWND parent, LPCRECT rect, BOOL modal) override;
  HRESULT Deactivate() override;
  HRESULT GetPageInfo(PROPPAGEINFO* info) override;
  HRESULT SetObjects(ULONG count, IUnknown** objects) override;
  HRESULT Show(UINT cmdShow) override;
  HRESULT Move(LPCRECT rect) override;
  HRESULT IsPageDirty() override;
  HRESULT Apply() override;
  HRESULT Help(LPCOLESTR helpDir) override;
  HRESULT TranslateAccelerator(MSG* msg) override;

 protected:
  // WM_INITDIALOG: set up and fill the controls.
  virtual void InitDialog() = 0;
  // Load the controls from the first object with the page's settings interface.
  virtual void RefreshControls() = 0;
  // Read every control, then put the values on every object with the interface.
  virtual void PutToObjects() = 0;
  // WM_COMMAND from control id with a notification code; true when the page took it.
  virtual bool OnCommand(int id, UINT code) = 0;
  // WM_HSCROLL from a slider; true when the page took it.
  virtual bool OnHScroll(WPARAM, HWND) { return false; }

  class PercentPair;  // pages/percent_pair.h

  // Characters a number box takes from typing.
  static constexpr int kTypedDigits = 3;

  void ApplyToObjects();
  void MarkDirty();
  void ClearDirty() { dirty_ = 0; }

  HWND Window() const { return window_; }
  LRESULT SendItem(int id, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const;
  void SetItemNumber(int id, LONG value) const;
  bool IsChecked(int id) const;
  void SetChecked(int id, bool checked) const;
  void EnableItem(int id, bool enable) const;
  // The box's first three characters as a signed decimal number (0 without digits), 0..100.
  LONG ReadPercent(int id) const;

  // The first held object that answers I (with a reference), or null.
  template <class I>
  comrt::ComPtr<I> FirstObjectWith(REFIID iid) const {
    for (IUnknown* object : objects_) {
      I* found = nullptr;
      if (object != nullptr &&
          SUCCEEDED(object->QueryInterface(iid, reinterpret_cast<void**>(&found))) &&
          found != nullptr) {
        return comrt::ComPtr<I>::Attach(found);
      }
    }
    return comrt::ComPtr<I>();
  }
  // Calls put(I*) for every held object that answers I, in order.
  template <class I, class Put>
  void ForEachObjectWith(REFIID iid, Put put) const {
    for (IUnknown* object : objects_) {
      I* found = nullptr;
      if (object == nullptr ||
          FAILED(object->QueryInterface(iid, reinterpret_cast<void**>(&found))) ||
          found == nullptr) {
        continue;
      }
      put(found);
      found->Release();
    }
  }

 private:
  static INT_PTR DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  // true when handled, with the message's answer in result.
  bool HandleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
  void ReleaseObjects();
  void DestroyDialog();

  PageResources resources_;
  IPropertyPageSite* pageSite_ = nullptr;
  std::vector<IUnknown*> objects_;
  SIZE size_{};
  LONG dirty_ = 0;
  HWND window_ = nullptr;
};

// The module that holds the pages' resources.
HINSTANCE PageResourceModule();

}  // namespace vx

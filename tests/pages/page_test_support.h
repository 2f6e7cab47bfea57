// What the page tests share: the built module loaded as a host loads it, pages and exporters
// made through its class objects, small fakes answering the settings interfaces, a fake page
// site, and a key script that drives the frame as a user at the keyboard would.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "comrt/com_ptr.h"
#include "comrt/comrt.h"
#include "comrt/ui.h"
#include "pages/page_ids.h"
#include "runtime/testing/comrt_testing.h"
#include "tests/support/test_support.h"
#include "vximgio/vximgio.h"

namespace pagetest {

using comrt::ComPtr;

inline void* ModuleHandle() {
  static void* handle = dlopen(VX_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  return handle;
}

template <class I>
ComPtr<I> Create(REFCLSID clsid, REFIID iid) {
  using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
  ComPtr<I> made;
  void* module = ModuleHandle();
  if (module == nullptr) {
    ADD_FAILURE() << "module not loaded: " << dlerror();
    return made;
  }
  auto getClassObject = reinterpret_cast<GetClassObjectFn>(dlsym(module, "DllGetClassObject"));
  ComPtr<IClassFactory> factory;
  EXPECT_EQ(getClassObject(clsid, IID_IClassFactory, factory.PutVoid()), S_OK);
  if (!factory) return made;
  EXPECT_EQ(factory->CreateInstance(nullptr, iid, made.PutVoid()), S_OK);
  return made;
}

inline ComPtr<IPropertyPage> CreatePage(REFCLSID clsid) {
  return Create<IPropertyPage>(clsid, IID_IPropertyPage);
}

// A fake answering IUnknown and one interface I, with counting that never frees (the test
// owns the fakes) and a record of the put calls it received.
template <class I>
class Fake : public I {
 public:
  explicit Fake(const IID& iid) : iid_(iid) {}
  virtual ~Fake() = default;
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != iid_) return E_NOINTERFACE;
    AddRef();
    *ppv = static_cast<I*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  IUnknown* Unknown() { return this; }

  ULONG refs = 1;
  std::vector<std::string> puts;  // "name=value" in call order

 protected:
  HRESULT Put(const char* name, LONG value) {
    puts.push_back(std::string(name) + "=" + std::to_string(value));
    return S_OK;
  }

 private:
  IID iid_;
};

// An object that is no exporter at all.
class FakeObject : public Fake<IUnknown> {
 public:
  FakeObject() : Fake(IID_IUnknown) {}
};

class FakeTarga : public Fake<ITargaExportCtrl> {
 public:
  FakeTarga() : Fake(IID_ITargaExportCtrl) {}
  HRESULT get_BitDepth(BYTE* v) override { return *v = depth, S_OK; }
  HRESULT put_BitDepth(BYTE v) override { return Put("BitDepth", v); }
  HRESULT get_RLE(LONG* v) override { return *v = rle, S_OK; }
  HRESULT put_RLE(LONG v) override { return Put("RLE", v); }
  BYTE depth = 24;
  LONG rle = 0;
};

class FakeBitmap : public Fake<IBitmapExportCtrl> {
 public:
  FakeBitmap() : Fake(IID_IBitmapExportCtrl) {}
  HRESULT get_BitDepth(BYTE* v) override { return *v = depth, S_OK; }
  HRESULT put_BitDepth(BYTE v) override { return Put("BitDepth", v); }
  BYTE depth = 24;
};

class FakeJpeg : public Fake<IJpegExportCtrl> {
 public:
  FakeJpeg() : Fake(IID_IJpegExportCtrl) {}
  HRESULT get_Quality(BYTE* v) override { return *v = quality, S_OK; }
  HRESULT put_Quality(BYTE v) override { return Put("Quality", v); }
  // A stored method outside the enumeration comes through as it is.
  HRESULT get_DCTMethod(tagVXT_JPEG_DCT* v) override {
    return *v = static_cast<tagVXT_JPEG_DCT>(method), S_OK;
  }
  HRESULT put_DCTMethod(tagVXT_JPEG_DCT v) override { return Put("DCTMethod", v); }
  HRESULT get_SmoothingFactor(LONG* v) override { return *v = smoothing, S_OK; }
  HRESULT put_SmoothingFactor(LONG v) override { return Put("SmoothingFactor", v); }
  HRESULT get_Baseline(LONG* v) override { return *v = baseline, S_OK; }
  HRESULT put_Baseline(LONG v) override { return Put("Baseline", v); }
  HRESULT get_Grayscale(LONG* v) override { return *v = grayscale, S_OK; }
  HRESULT put_Grayscale(LONG v) override { return Put("Grayscale", v); }
  HRESULT get_Progressive(LONG* v) override { return *v = progressive, S_OK; }
  HRESULT put_Progressive(LONG v) override { return Put("Progressive", v); }
  HRESULT get_Optimize(LONG* v) override { return *v = optimize, S_OK; }
  HRESULT put_Optimize(LONG v) override { return Put("Optimize", v); }
  BYTE quality = 75;
  int method = VXT_DCT_ISLOW;
  LONG smoothing = 0, baseline = 0, grayscale = 0, progressive = 0, optimize = 0;
};

class FakePng : public Fake<IPngExportCtrl> {
 public:
  FakePng() : Fake(IID_IPngExportCtrl) {}
  HRESULT get_CompressionLevel(LONG* v) override { return *v = level, S_OK; }
  HRESULT put_CompressionLevel(LONG v) override { return Put("CompressionLevel", v); }
  HRESULT get_Interlaced(LONG* v) override { return *v = interlaced, S_OK; }
  HRESULT put_Interlaced(LONG v) override { return Put("Interlaced", v); }
  LONG level = 6;
  LONG interlaced = 0;
};

class FakeSite : public Fake<IPropertyPageSite> {
 public:
  FakeSite() : Fake(IID_IPropertyPageSite) {}
  HRESULT OnStatusChange(DWORD flags) override {
    statusChanges.push_back(flags);
    return S_OK;
  }
  HRESULT GetLocaleID(LCID* lcid) override { return *lcid = 0, S_OK; }
  HRESULT GetPageContainer(IUnknown** container) override {
    *container = nullptr;
    return E_NOTIMPL;
  }
  HRESULT TranslateAccelerator(MSG*) override { return S_FALSE; }

  std::vector<DWORD> statusChanges;
};

// The page's dialog after Activate: the dialog that holds the focused control.
inline HWND FocusedDialog() { return GetParent(GetFocus()); }

// Where the tests show a page inside the frame's dialog area.
inline constexpr RECT kPageRect{8, 32, 460, 230};

// A page made through the module, active over one object.
struct ShownPage {
  ComPtr<IPropertyPage> page;
  HWND dialog = nullptr;
};

// Makes the page for clsid, gives it the site (when not null) and the object, and activates it;
// a step that fails ends the test through ASSERT_NO_FATAL_FAILURE at the caller.
inline void ShowPage(REFCLSID clsid, IUnknown* object, IPropertyPageSite* site, ShownPage* shown) {
  shown->page = CreatePage(clsid);
  ASSERT_TRUE(shown->page);
  IUnknown* objects[] = {object};
  if (site != nullptr) {
    ASSERT_EQ(shown->page->SetPageSite(site), S_OK);
  }
  ASSERT_EQ(shown->page->SetObjects(1, objects), S_OK);
  ASSERT_EQ(shown->page->Activate(nullptr, &kPageRect, TRUE), S_OK);
  shown->dialog = FocusedDialog();
}

// The controls' texts here are ASCII; narrowed so that test messages can print them.
inline std::string Narrow(const std::u16string& text) {
  return std::string(text.begin(), text.end());
}

inline std::string ItemText(HWND dialog, int id) {
  char16_t text[64] = {};
  GetDlgItemTextW(dialog, id, text, 64);
  return Narrow(text);
}

inline std::string DialogText(HWND dialog) {
  std::string text(ComrtDialogScreenTextForTesting(dialog, nullptr, 0), '\0');
  ComrtDialogScreenTextForTesting(dialog, text.data(), text.size());
  text.resize(text.empty() ? 0 : text.size() - 1);
  return text;
}

inline std::string FrameText() {
  std::string text(ComrtFrameScreenTextForTesting(nullptr, 0), '\0');
  ComrtFrameScreenTextForTesting(text.data(), text.size());
  text.resize(text.empty() ? 0 : text.size() - 1);
  return text;
}

// A user's click on a button, as the platform delivers it.
inline void Click(HWND dialog, int id) { SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

// Keys for the frame, with checks run between them (a check runs after the screen for the
// keys before it has been drawn).
class KeyScript {
 public:
  KeyScript() { ComrtSetKeySourceForTesting(&KeyScript::Next, this); }
  ~KeyScript() { ComrtSetKeySourceForTesting(nullptr, nullptr); }
  KeyScript(const KeyScript&) = delete;
  KeyScript& operator=(const KeyScript&) = delete;

  KeyScript& Key(WORD vk, bool shift = false, bool control = false) {
    steps_.push_back({ComrtKey{vk, 0, shift, control, 0}, nullptr});
    return *this;
  }
  KeyScript& Type(const std::u16string& text) {
    for (char16_t c : text) steps_.push_back({ComrtKey{0, c, 0, 0, 0}, nullptr});
    return *this;
  }
  KeyScript& Alt(char16_t letter) {
    steps_.push_back({ComrtKey{0, letter, 0, 0, 1}, nullptr});
    return *this;
  }
  KeyScript& Then(std::function<void()> check) {
    steps_.push_back({ComrtKey{}, std::move(check)});
    return *this;
  }
  // Whether every step was taken before the frame closed.
  bool Finished() const { return next_ == steps_.size(); }
  size_t KeysRead() const { return next_; }

 private:
  struct Step {
    ComrtKey key;
    std::function<void()> check;
  };
  static BOOL Next(void* context, ComrtKey* key) {
    auto* self = static_cast<KeyScript*>(context);
    if (self->next_ >= self->steps_.size()) return FALSE;
    Step& step = self->steps_[self->next_++];
    if (step.check) step.check();
    *key = step.key;
    return TRUE;
  }
  std::vector<Step> steps_;
  size_t next_ = 0;
};

// Shows the frame with one page over the objects and runs the script to its end.
inline HRESULT RunFrame(IPropertyPage* page, std::vector<IUnknown*> objects) {
  IPropertyPage* pages[1] = {page};
  return ComrtShowPropertyFrameWithPages(
      nullptr, u"Export Image", static_cast<ULONG>(objects.size()), objects.data(), 1, pages, 0);
}

}  // namespace pagetest

namespace pagetest {

// The names of the streams a storage holds, in its order.
inline std::vector<std::string> StreamNames(IStorage* storage) {
  std::vector<std::string> names;
  ComPtr<IEnumSTATSTG> elements;
  if (FAILED(storage->EnumElements(0, nullptr, 0, elements.Put()))) {
    ADD_FAILURE() << "EnumElements failed";
    return names;
  }
  STATSTG stat{};
  ULONG fetched = 0;
  while (elements->Next(1, &stat, &fetched) == S_OK && fetched == 1) {
    names.push_back(Narrow(stat.pwcsName));
    CoTaskMemFree(stat.pwcsName);
  }
  return names;
}

// The registry of a test program: the module registered into a private registry that lives
// as long as the object.
class RegisteredModule {
 public:
  RegisteredModule() {
    using PlainFn = HRESULT (*)();
    auto registerServer = reinterpret_cast<PlainFn>(dlsym(ModuleHandle(), "DllRegisterServer"));
    registered_ = registerServer != nullptr && registerServer() == S_OK;
  }
  bool Registered() const { return registered_; }

 private:
  vxtest::TempDir temp_;
  bool registered_ = false;
};

}  // namespace pagetest

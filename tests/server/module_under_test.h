// The built module, loaded once per test program and kept loaded, with its exported entry
// points; and the fourteen classes of its table as a host knows them.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comrt/comrt.h"
#include "tests/server/registry_lines.h"
#include "vximgio/vximgio.h"

namespace vxtest {

// The entry points are filled only after a successful dlopen, and nothing here closes the handle,
// so the pointers stay good until the program ends. Tests assert Loaded() before they call through
// them.
struct ModuleUnderTest {
  using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
  using PlainFn = HRESULT (*)();

  // Null when dlopen failed. The resource tests need only this handle and check it directly.
  void* handle = nullptr;
  GetClassObjectFn getClassObject = nullptr;
  PlainFn canUnloadNow = nullptr;
  PlainFn registerServer = nullptr;
  PlainFn unregisterServer = nullptr;

  static const ModuleUnderTest& Get() {
    // The initialiser runs once, at the first call, and the result is kept even when loading
    // failed: later calls return the same empty structure and do not try again.
    static const ModuleUnderTest module = [] {
      ModuleUnderTest m;
      // RTLD_NOW resolves every symbol here, so an unresolved one fails the load rather than a
      // later call. RTLD_LOCAL keeps the module's symbols from resolving those of libraries loaded
      // after it, which matters as some tests load a second copy.
      m.handle = dlopen(VX_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
      if (m.handle == nullptr) return m;
      // dlsym gives null for a name that is not exported; Loaded() then answers false although the
      // handle is set.
      m.getClassObject = reinterpret_cast<GetClassObjectFn>(dlsym(m.handle, "DllGetClassObject"));
      m.canUnloadNow = reinterpret_cast<PlainFn>(dlsym(m.handle, "DllCanUnloadNow"));
      m.registerServer = reinterpret_cast<PlainFn>(dlsym(m.handle, "DllRegisterServer"));
      m.unregisterServer = reinterpret_cast<PlainFn>(dlsym(m.handle, "DllUnregisterServer"));
      return m;
    }();
    return module;
  }
  // All four entry points are required, so true also implies a handle.
  bool Loaded() const {
    return getClassObject && canUnloadNow && registerServer && unregisterServer;
  }
  // Whether the class table serves clsid.
  bool Serves(REFCLSID clsid) const {
    // Calls getClassObject unchecked, so Loaded() must hold. Any failure code counts as not
    // served, and the factory is released at once so that the question leaves no reference on the
    // module.
    IClassFactory* factory = nullptr;
    const HRESULT hr = getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return false;
    factory->Release();
    return true;
  }
};

// The expected values for the resource, class object and registration tests. Ids are compared as
// text, so their mixed case has to stay as it is. Extension order matters too: for {"bmp", "dib"}
// the first becomes the default value of the Extension key and the second a value named after
// itself. Creators and exporters have a file description and extensions, queries and pages have
// neither. The vector is static, so pointers to its rows remain valid.
inline const std::vector<ClassRow>& Classes() {
  static const std::vector<ClassRow> rows = {
      {&CLSID_TargaImageImportCreator,
       "TargaImageImportCreator",
       "{B1604A9B-3269-45f4-A6F7-17FB46B47D04}",
       "VARudozOdorerO.TargaImageImportCreator",
       Kind::Creator,
       "Targa Files",
       {"tga"}},
      {&CLSID_BitmapImageImportCreator,
       "BitmapImageImportCreator",
       "{64A03EDB-59F1-419a-8060-AE908F954675}",
       "VARudozOdorerO.BitmapImageImportCreator",
       Kind::Creator,
       "Windows Bitmap Files",
       {"bmp", "dib"}},
      {&CLSID_PngImageImportCreator,
       "PngImageImportCreator",
       "{393DF70C-79A7-4bb0-9BD9-A270DCDA56AA}",
       "VARudozOdorerO.PngImageImportCreator",
       Kind::Creator,
       "PNG Files",
       {"png"}},
      {&CLSID_JpegImageImportCreator,
       "JpegImageImportCreator",
       "{80706892-52B1-41d4-B0EE-D9B2287751F4}",
       "VARudozOdorerO.JpegImageImportCreator",
       Kind::Creator,
       "JPEG Files",
       {"jpg", "jpeg"}},
      {&CLSID_ImageImportQuery,
       "ImageImportQuery",
       "{E1E7AFC0-5C24-471d-B5E6-F821524F9A78}",
       "VARudozOdorerO.ImageImportQuery",
       Kind::Query,
       nullptr,
       {}},
      {&CLSID_TargaExport,
       "TargaExport",
       "{1A21AA30-563B-4594-B648-A316B44EECBD}",
       "ZOZizedUdozavO.TargaExport",
       Kind::Exporter,
       "Targa Files",
       {"tga"}},
      {&CLSID_TargaProp,
       "TargaProp",
       "{FC0625E0-778C-47c6-A0DC-5C6881587AC9}",
       "ZOZizedUdozavO.PropertyPage_Targa",
       Kind::Page,
       nullptr,
       {}},
      {&CLSID_ImageExportQuery,
       "ImageExportQuery",
       "{D0724EA6-BAF4-449c-B2B3-FF9DA04B3EC1}",
       "ZOZizedUdozavO.ImageExportQuery",
       Kind::Query,
       nullptr,
       {}},
      {&CLSID_BitmapExport,
       "BitmapExport",
       "{9D8EF5CF-F475-47e5-A935-2826B41441FA}",
       "ZOZizedUdozavO.BitmapExport",
       Kind::Exporter,
       "Windows Bitmap Files",
       {"bmp", "dib"}},
      {&CLSID_BitmapProp,
       "BitmapProp",
       "{58B50008-A95D-4905-B523-BB3A1CF62091}",
       "ZOZizedUdozavO.PropertyPage_Bitmap",
       Kind::Page,
       nullptr,
       {}},
      {&CLSID_JpegExport,
       "JpegExport",
       "{9E87E2AE-FED8-4ac5-A989-922E36AEA505}",
       "ZOZizedUdozavO.JpegExport",
       Kind::Exporter,
       "JPEG Files",
       {"jpg", "jpeg"}},
      {&CLSID_JpegProp,
       "JpegProp",
       "{79AE2ACD-2721-4221-98B6-7C580CBAF6BB}",
       "ZOZizedUdozavO.PropertyPage_Jpeg",
       Kind::Page,
       nullptr,
       {}},
      {&CLSID_PngExport,
       "PngExport",
       "{3E473B9F-B9F3-4085-947F-FF937B975C25}",
       "ZOZizedUdozavO.PngExport",
       Kind::Exporter,
       "PNG Files",
       {"png"}},
      {&CLSID_PngProp,
       "PngProp",
       "{A35E8EF6-5E0C-4439-8466-C0F39BDCD5A3}",
       "ZOZizedUdozavO.PropertyPage_Png",
       Kind::Page,
       nullptr,
       {}},
  };
  return rows;
}

// A 2 x 1 24-bit BMP file.
inline std::vector<uint8_t> TinyBitmap() {
  // 54 bytes of headers and 8 of pixels make the 62 stored as the file size. Two pixels of three
  // bytes take 6, and the row is padded to 8 because BMP rows are multiples of four bytes.
  // Changing the dimensions means changing the file size, the image size and the padding together.
  std::vector<uint8_t> b = {'B', 'M', 62, 0, 0, 0, 0, 0,  0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0,
                            0,   1,   0,  0, 0, 1, 0, 24, 0, 0, 0,  0, 0, 8, 0,  0, 0, 0, 0, 0, 0,
                            0,   0,   0,  0, 0, 0, 0, 0,  0, 0, 0,  0, 1, 2, 3,  4, 5, 6, 0, 0};
  return b;
}

}  // namespace vxtest

/*
 * Loads the module's type library and compares what ITypeLib and ITypeInfo report with expected
 * tables written out in the tests. Most tests begin with LoadModuleLibrary, pick an ITypeInfo by
 * GUID or by index, and read its name and help text through Doc. Attribute, function and variable
 * descriptions belong to the object that returned them, so they go back through its matching
 * release call after their last use. The closing tests turn to the loader and the registry:
 * malformed text, a missing file, the fallback to a neighbouring .tlb, and the keys written and
 * removed by registration.
 */
#include "comrt/typelib.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "comrt/bstr.h"
#include "comrt/com_ptr.h"
#include "tests/runtime/registrar/registry_dump.h"
#include "tests/support/test_support.h"
#include "vximgio/vximgio.h"

namespace {

using comrt::Bstr;
using comrt::ComPtr;

// Lets the tests pass char literals and the library path macro where the loader wants UTF-16.
std::u16string Wide(const char* text) { return vxtest::Wide(std::string(text)); }

// Uses EXPECT because the ASSERT macros return without a value and cannot be used in a function
// that returns one. On failure the pointer may be null, so callers check it with ASSERT_TRUE
// before using it.
ComPtr<ITypeLib> LoadModuleLibrary() {
  ComPtr<ITypeLib> lib;
  EXPECT_EQ(LoadTypeLib(Wide(VX_TYPE_LIBRARY_FILE).c_str(), lib.Put()), S_OK);
  return lib;
}

// Returns the name of a member, or of the type itself when id is MEMBERID_NIL, and stores the help
// text in *help if the caller passes one. Along the way it checks for each item it reads that
// there is no help context and no help file.
std::string Doc(ITypeInfo* info, MEMBERID id, std::string* help = nullptr) {
  Bstr name, doc, file;
  // Starts at a nonzero value so that a call that leaves the context unwritten fails the zero
  // check below.
  DWORD context = 7;
  EXPECT_EQ(info->GetDocumentation(id, name.Put(), doc.Put(), &context, file.Put()), S_OK);
  EXPECT_EQ(context, 0u);
  EXPECT_EQ(file.Get(), nullptr);
  if (help != nullptr) *help = vxtest::Narrow(doc.View());
  return vxtest::Narrow(name.View());
}

TEST(TypeLibrary, LibraryAttributes) {
  auto lib = LoadModuleLibrary();
  ASSERT_TRUE(lib);
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, LIBID_vximgioLib);
  EXPECT_EQ(attr->wMajorVerNum, 1);
  EXPECT_EQ(attr->wMinorVerNum, 0);
  EXPECT_EQ(attr->syskind, SYS_WIN64);
  lib->ReleaseTLibAttr(attr);
  Bstr name, doc, file;
  // Index -1 asks for the documentation of the library itself rather than of one of its types. The
  // null argument also covers a caller that does not want the help context.
  ASSERT_EQ(lib->GetDocumentation(-1, name.Put(), doc.Put(), nullptr, file.Put()), S_OK);
  EXPECT_EQ(vxtest::Narrow(name.View()), "vximgioLib");
  EXPECT_EQ(vxtest::Narrow(doc.View()), "vximgio 1.0 Type Library");
  EXPECT_EQ(file.Get(), nullptr);
}

// The expected description of one function. A property takes two of these, one for the get and one
// for the put, with the same name and id.
struct Method {
  const char* name;
  MEMBERID id;
  INVOKEKIND kind;
  std::vector<std::string> params;  // named parameters only
  const char* help;
};

// The expected description of one interface. The order of methods is significant: the position in
// the vector is used as the function index and to compute the vtable offset.
struct InterfaceRow {
  const IID* iid;
  const char* name;
  const char* help;
  std::vector<Method> methods;
};

// Expands a property into its get followed directly by its put. The test relies on that order,
// because the put has no parameter names here and borrows those of the entry before it. Since a
// property fills two slots while ids follow slot positions, the next property's id is two higher:
// BitDepth has 0x60010000 and RLE 0x60010002.
std::vector<Method> Property(const char* name, MEMBERID id, const char* help) {
  return {{name, id, INVOKE_PROPERTYGET, {"pVal"}, help}, {name, id, INVOKE_PROPERTYPUT, {}, help}};
}

// Keeps the parts in the order given, which has to be the vtable order of the interface being
// described.
std::vector<Method> Join(std::initializer_list<std::vector<Method>> parts) {
  std::vector<Method> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The nine interfaces of the component contract and every addition after them.
TEST(TypeLibrary, EveryInterfaceWithItsMethods) {
  // Names and help texts are compared character for character, spelling included, so a change of
  // wording in the library needs the same change here. Member ids start again at 0x60010000 in
  // each interface and grow by one per vtable slot.
  const InterfaceRow rows[] = {
      {&IID_IZUZavezImportQuery,
       "IZUZavezImportQuery",
       "IZUZavezImportQuery Interface",
       {{"GetImportFilterString",
         0x60010000,
         INVOKE_FUNC,
         {"filter"},
         "method GetImportFilterString"},
        {"GetImportObject",
         0x60010001,
         INVOKE_FUNC,
         {"fileName", "filterIndex", "ppImageImport"},
         "method GetImportObject"}}},
      {&IID_IZUZavezImport,
       "IZUZavezImport",
       "IZUZavezImport Interface",
       {{"GetWidth", 0x60010000, INVOKE_FUNC, {"width"}, "method GetWidth"},
        {"GetHeight", 0x60010001, INVOKE_FUNC, {"height"}, "method GetHeight"},
        {"GetDimensions", 0x60010002, INVOKE_FUNC, {"width", "height"}, "method GetDimensions"},
        {"GetAlphaDeep", 0x60010003, INVOKE_FUNC, {"alphaDeep"}, "method GetAlphaDeep"},
        {"Import", 0x60010004, INVOKE_FUNC, {"pData", "dataSize"}, "method Import"}}},
      {&IID_IZUZavezImportCreator,
       "IZUZavezImportCreator",
       "IZUZavezImportCreator Interface",
       {{"Create", 0x60010000, INVOKE_FUNC, {"fileName", "ppImage"}, "method Create"}}},
      {&IID_IZUZavezExportQuery,
       "IZUZavezExportQuery",
       "IImageExportQuery Interface",
       {{"GetExportFilterString",
         0x60010000,
         INVOKE_FUNC,
         {"filter"},
         "method GetExportFilterString"},
        {"GetExportObject",
         0x60010001,
         INVOKE_FUNC,
         {"fileName", "filterIndex", "pStorage", "obj"},
         "method GetExportObject"},
        {"ConfigureExport",
         0x60010002,
         INVOKE_FUNC,
         {"hwndOwner", "index", "pStorage"},
         "method ConfigureExport"}}},
      {&IID_IZUZavezExport,
       "IZUZavezExport",
       "IZUZavezExport Interface",
       {{"Export",
         0x60010000,
         INVOKE_FUNC,
         {"fileName", "width", "height", "data"},
         "method Export"}}},
      {&IID_ITargaExportCtrl, "ITargaExportCtrl", "ITargaExportCtrl Interface",
       Join({Property("BitDepth", 0x60010000, "property BitDepth"),
             Property("RLE", 0x60010002, "property RLE")})},
      {&IID_IBitmapExportCtrl, "IBitmapExportCtrl", "IBitmapExportCtrl Interface",
       Property("BitDepth", 0x60010000, "property BitDepth")},
      {&IID_IJpegExportCtrl, "IJpegExportCtrl", "IJpegExportCtrl Interface",
       Join({Property("Quality", 0x60010000, "Defines the quality of the output JPEG image"),
             Property("DCTMethod", 0x60010002, "Defines algorithm of DCT"),
             Property("SmoothingFactor", 0x60010004,
                      "Defines the smoosthing factor of the input image"),
             Property("Baseline", 0x60010006, "Forces the baseline output JPEG image"),
             Property("Grayscale", 0x60010008, "Forces the grayscale output JPEG image"),
             Property("Progressive", 0x6001000A, "Forces the progressive output JPEG image"),
             Property("Optimize", 0x6001000C,
                      "Forces construction of the optimized Huffman table")})},
      {&IID_IPngExportCtrl, "IPngExportCtrl", "IPngExportCtrl Interface",
       Join({Property("CompressionLevel", 0x60010000, "property CompressionLevel"),
             Property("Interlaced", 0x60010002, "property Interlaced")})},
      {&IID_IZUZavezImageMetadata,
       "IZUZavezImageMetadata",
       "IZUZavezImageMetadata Interface",
       {{"GetFacts",
         0x60010000,
         INVOKE_FUNC,
         {"bitsPerChannel", "colorType", "interlaced", "paletteEntries"},
         "method GetFacts"},
        {"GetResolution",
         0x60010001,
         INVOKE_FUNC,
         {"xPixelsPerMeter", "yPixelsPerMeter"},
         "method GetResolution"},
        {"GetOrientation", 0x60010002, INVOKE_FUNC, {"orientation"}, "method GetOrientation"},
        {"GetIccProfile", 0x60010003, INVOKE_FUNC, {"ppData", "size"}, "method GetIccProfile"},
        {"GetExif", 0x60010004, INVOKE_FUNC, {"ppData", "size"}, "method GetExif"},
        {"GetXmp", 0x60010005, INVOKE_FUNC, {"ppData", "size"}, "method GetXmp"}}},
      {&IID_IZUZavezExportMetadata,
       "IZUZavezExportMetadata",
       "IZUZavezExportMetadata Interface",
       {{"SetResolution",
         0x60010000,
         INVOKE_FUNC,
         {"xPixelsPerMeter", "yPixelsPerMeter"},
         "method SetResolution"},
        {"SetIccProfile", 0x60010001, INVOKE_FUNC, {"data", "size"}, "method SetIccProfile"},
        {"SetExif", 0x60010002, INVOKE_FUNC, {"data", "size"}, "method SetExif"},
        {"SetXmp", 0x60010003, INVOKE_FUNC, {"data", "size"}, "method SetXmp"}}},
      {&IID_IZUZavezScaledImport,
       "IZUZavezScaledImport",
       "IZUZavezScaledImport Interface",
       {{"RequestSize",
         0x60010000,
         INVOKE_FUNC,
         {"width", "height", "deliveredWidth", "deliveredHeight"},
         "method RequestSize"},
        {"GetDeliveredSize",
         0x60010001,
         INVOKE_FUNC,
         {"width", "height"},
         "method GetDeliveredSize"}}},
      {&IID_IPngExportCtrl2, "IPngExportCtrl2", "IPngExportCtrl2 Interface",
       Join({Property("ColorType", 0x60010000, "The colour type of the PNG file written"),
             Property("Filter", 0x60010002, "The row filter of the PNG file written")})},
      {&IID_IZUZavezExtraSettings,
       "IZUZavezExtraSettings",
       "IZUZavezExtraSettings Interface",
       {{"GetExtraSettingsId", 0x60010000, INVOKE_FUNC, {"id"}, "method GetExtraSettingsId"},
        {"IsExtraSettingsDirty", 0x60010001, INVOKE_FUNC, {}, "method IsExtraSettingsDirty"},
        {"LoadExtraSettings", 0x60010002, INVOKE_FUNC, {"stream"}, "method LoadExtraSettings"},
        {"SaveExtraSettings",
         0x60010003,
         INVOKE_FUNC,
         {"stream", "clearDirty"},
         "method SaveExtraSettings"},
        {"GetExtraSettingsSizeMax",
         0x60010004,
         INVOKE_FUNC,
         {"size"},
         "method GetExtraSettingsSizeMax"}}},
      {&IID_IZUZavezExportSource,
       "IZUZavezExportSource",
       "IZUZavezExportSource Interface",
       {{"SetSourceFacts",
         0x60010000,
         INVOKE_FUNC,
         {"bitsPerChannel", "colorType", "paletteEntries"},
         "method SetSourceFacts"}}},
      {&IID_IZUZavezImageMetadataEx,
       "IZUZavezImageMetadataEx",
       "IZUZavezImageMetadataEx Interface",
       {{"GetIptc", 0x60010000, INVOKE_FUNC, {"ppData", "size"}, "method GetIptc"},
        {"GetTextCount", 0x60010001, INVOKE_FUNC, {"count"}, "method GetTextCount"},
        {"GetText", 0x60010002, INVOKE_FUNC, {"index", "keyword", "text"}, "method GetText"},
        {"GetGamma", 0x60010003, INVOKE_FUNC, {"gamma"}, "method GetGamma"},
        {"GetChromaticities",
         0x60010004,
         INVOKE_FUNC,
         {"whiteX", "whiteY", "redX", "redY", "greenX", "greenY", "blueX", "blueY"},
         "method GetChromaticities"},
        {"GetSrgbIntent", 0x60010005, INVOKE_FUNC, {"intent"}, "method GetSrgbIntent"},
        {"GetAlphaBits", 0x60010006, INVOKE_FUNC, {"alphaBits"}, "method GetAlphaBits"},
        {"GetInterlacing", 0x60010007, INVOKE_FUNC, {"interlacing"}, "method GetInterlacing"}}},
      {&IID_IZUZavezExportMetadataEx,
       "IZUZavezExportMetadataEx",
       "IZUZavezExportMetadataEx Interface",
       {{"SetIptc", 0x60010000, INVOKE_FUNC, {"data", "size"}, "method SetIptc"},
        {"AddText", 0x60010001, INVOKE_FUNC, {"keyword", "text"}, "method AddText"},
        {"ClearText", 0x60010002, INVOKE_FUNC, {}, "method ClearText"},
        {"SetGamma", 0x60010003, INVOKE_FUNC, {"gamma"}, "method SetGamma"},
        {"SetChromaticities",
         0x60010004,
         INVOKE_FUNC,
         {"whiteX", "whiteY", "redX", "redY", "greenX", "greenY", "blueX", "blueY"},
         "method SetChromaticities"},
        {"SetSrgbIntent", 0x60010005, INVOKE_FUNC, {"intent"}, "method SetSrgbIntent"}}},
      {&IID_IZUZavezImportColor,
       "IZUZavezImportColor",
       "IZUZavezImportColor Interface",
       {{"ConvertThroughProfile",
         0x60010000,
         INVOKE_FUNC,
         {"enable"},
         "method ConvertThroughProfile"}}},
      {&IID_IZUZavezImportDamage,
       "IZUZavezImportDamage",
       "IZUZavezImportDamage Interface",
       {{"GetDamage",
         0x60010000,
         INVOKE_FUNC,
         {"kind", "firstRow", "message"},
         "method GetDamage"}}},
      {&IID_IZUZavezExportLimits,
       "IZUZavezExportLimits",
       "IZUZavezExportLimits Interface",
       {{"GetAlphaKept", 0x60010000, INVOKE_FUNC, {"alphaKept"}, "method GetAlphaKept"},
        {"GetMaxSize", 0x60010001, INVOKE_FUNC, {"maxWidth", "maxHeight"}, "method GetMaxSize"}}},
      {&IID_IZUZavezImageFrames,
       "IZUZavezImageFrames",
       "IZUZavezImageFrames Interface",
       {{"GetFrameCount", 0x60010000, INVOKE_FUNC, {"frameCount"}, "method GetFrameCount"},
        {"GetFrameKind", 0x60010001, INVOKE_FUNC, {"kind"}, "method GetFrameKind"}}},
      {&IID_IZUZavezExportSettings,
       "IZUZavezExportSettings",
       "IZUZavezExportSettings Interface",
       {{"GetSettingCount", 0x60010000, INVOKE_FUNC, {"count"}, "method GetSettingCount"},
        {"GetSettingInfo",
         0x60010001,
         INVOKE_FUNC,
         {"index", "key", "help", "kind", "minimum", "maximum", "choiceCount"},
         "method GetSettingInfo"},
        {"GetSettingChoice",
         0x60010002,
         INVOKE_FUNC,
         {"index", "choice", "name", "value"},
         "method GetSettingChoice"},
        {"GetSettingDefaults",
         0x60010003,
         INVOKE_FUNC,
         {"index", "defaultValue", "hostDefault"},
         "method GetSettingDefaults"},
        {"GetSettingValue", 0x60010004, INVOKE_FUNC, {"index", "value"}, "method GetSettingValue"},
        {"SetSettingValue",
         0x60010005,
         INVOKE_FUNC,
         {"index", "value"},
         "method SetSettingValue"}}},
  };
  auto lib = LoadModuleLibrary();
  ASSERT_TRUE(lib);
  int interfaces = 0;
  // Counts the interfaces in the library itself. The loop over rows looks up only what the table
  // lists, so without this count an interface added to the library but not to the table would go
  // unnoticed.
  for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
    TYPEKIND kind{};
    ASSERT_EQ(lib->GetTypeInfoType(i, &kind), S_OK);
    // The comparison adds 1 for an interface and 0 for an enumeration or a class.
    interfaces += kind == TKIND_INTERFACE;
  }
  // Equals the number of entries in rows; adding an interface means a new row and a higher number
  // here.
  EXPECT_EQ(interfaces, 22);
  for (const InterfaceRow& row : rows) {
    SCOPED_TRACE(row.name);
    ComPtr<ITypeInfo> info;
    // The lookup goes by interface id, so the order of the rows need not match the order in the
    // library.
    ASSERT_EQ(lib->GetTypeInfoOfGuid(*row.iid, info.Put()), S_OK);
    std::string help;
    EXPECT_EQ(Doc(info.Get(), MEMBERID_NIL, &help), row.name);
    EXPECT_EQ(help, row.help);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, TKIND_INTERFACE);
    // These are plain custom interfaces: neither dual nor marked as compatible with OLE
    // Automation.
    EXPECT_EQ(attr->wTypeFlags & (TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION), 0);
    EXPECT_EQ(attr->cImplTypes, 1);
    // Stops the test on a mismatch, because the loop below pairs functions with rows by index and
    // would otherwise compare the wrong ones or ask for functions that do not exist.
    ASSERT_EQ(attr->cFuncs, row.methods.size());
    info->ReleaseTypeAttr(attr);
    // Derived directly from IUnknown.
    HREFTYPE base = 0;
    // For an interface, implemented type 0 is its base, and cImplTypes above has shown that it is
    // the single one.
    ASSERT_EQ(info->GetRefTypeOfImplType(0, &base), S_OK);
    ComPtr<ITypeInfo> baseInfo;
    // An HREFTYPE has meaning only to the type info that issued it, so it is resolved through the
    // same object.
    ASSERT_EQ(info->GetRefTypeInfo(base, baseInfo.Put()), S_OK);
    EXPECT_EQ(Doc(baseInfo.Get(), MEMBERID_NIL), "IUnknown");
    for (size_t m = 0; m < row.methods.size(); ++m) {
      const Method& want = row.methods[m];
      SCOPED_TRACE(want.name);
      FUNCDESC* desc = nullptr;
      // Function descriptions are fetched by position, while names and documentation further down
      // are fetched by member id. Using both checks that the two ways of addressing a function
      // agree.
      ASSERT_EQ(info->GetFuncDesc(static_cast<UINT>(m), &desc), S_OK);
      EXPECT_EQ(desc->memid, want.id);
      EXPECT_EQ(desc->invkind, want.kind);
      // The first three vtable slots belong to IUnknown's methods. With 8-byte pointers, the
      // method at m = 0 sits at offset 24 and the one at m = 1 at offset 32.
      EXPECT_EQ(desc->oVft, static_cast<SHORT>((3 + m) * sizeof(void*)));
      // The functions are described with their real HRESULT return type, so output values appear
      // among the parameters and not as the return type.
      EXPECT_EQ(desc->elemdescFunc.tdesc.vt, VT_HRESULT);
      // A put takes one value although its row lists no parameter names, so the count cannot be
      // taken from params.size() as it is for the other kinds.
      const size_t expectedParams = want.kind == INVOKE_PROPERTYPUT ? 1 : want.params.size();
      EXPECT_EQ(desc->cParams, static_cast<SHORT>(expectedParams));
      info->ReleaseFuncDesc(desc);
      // Large enough for the longest case in the table: GetChromaticities with its eight
      // parameters needs nine entries, the method name included. A longer method would need a
      // larger array and a larger limit in the call.
      BSTR names[12] = {};
      UINT count = 0;
      // Returns the function name first and then the parameter names, as BSTRs that the caller
      // owns. The loop below copies each one and then frees it.
      ASSERT_EQ(info->GetNames(want.id, names, 12, &count), S_OK);
      std::vector<std::string> got;
      for (UINT k = 0; k < count; ++k) {
        got.push_back(vxtest::Narrow(std::u16string_view(names[k], SysStringLen(names[k]))));
        SysFreeString(names[k]);
      }
      // Get and put share the member id; the names are those of the get.
      std::vector<std::string> expected{want.name};
      // m - 1 is valid because Property places a get before each put, so a put is never the first
      // method. For BitDepth both passes expect the list BitDepth, pVal.
      const auto& named = want.kind == INVOKE_PROPERTYPUT ? row.methods[m - 1].params : want.params;
      expected.insert(expected.end(), named.begin(), named.end());
      EXPECT_EQ(got, expected);
      std::string help;
      // With a shared id the lookup cannot tell get from put, which is why Property gives both
      // rows the same help text.
      EXPECT_EQ(Doc(info.Get(), want.id, &help), want.name);
      EXPECT_EQ(help, want.help);
    }
  }
}

TEST(TypeLibrary, ParameterTypesAndFlags) {
  auto lib = LoadModuleLibrary();
  ASSERT_TRUE(lib);
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(IID_IZUZavezImportQuery, info.Put()), S_OK);
  FUNCDESC* desc = nullptr;
  // Zero-based, so this is the second method in the interface's row of the table above.
  ASSERT_EQ(info->GetFuncDesc(1, &desc), S_OK);  // GetImportObject
  ASSERT_EQ(desc->cParams, 3);
  // Inputs passed by value carry their type directly, with no VT_PTR level around it.
  EXPECT_EQ(desc->lprgelemdescParam[0].tdesc.vt, VT_BSTR);
  EXPECT_EQ(desc->lprgelemdescParam[0].paramdesc.wParamFlags, PARAMFLAG_FIN);
  EXPECT_EQ(desc->lprgelemdescParam[1].tdesc.vt, VT_I4);
  // A reference into memory owned by desc, so the description is released only after the last use
  // of out.
  const TYPEDESC& out = desc->lprgelemdescParam[2].tdesc;
  // The last parameter is also flagged as the return value, which lets languages that hide the
  // HRESULT present it as the function's result.
  EXPECT_EQ(desc->lprgelemdescParam[2].paramdesc.wParamFlags, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);
  // TYPEDESC keeps its pointer and its type reference in a union, and vt says which one is valid.
  // The ASSERT on each level therefore has to pass before the next lptdesc is followed.
  ASSERT_EQ(out.vt, VT_PTR);
  ASSERT_EQ(out.lptdesc->vt, VT_PTR);
  // Two pointer levels around a user-defined type describe an interface pointer handed out through
  // a parameter, IZUZavezImport** in C++ terms.
  ASSERT_EQ(out.lptdesc->lptdesc->vt, VT_USERDEFINED);
  ComPtr<ITypeInfo> target;
  ASSERT_EQ(info->GetRefTypeInfo(out.lptdesc->lptdesc->hreftype, target.Put()), S_OK);
  EXPECT_EQ(Doc(target.Get(), MEMBERID_NIL), "IZUZavezImport");
  info->ReleaseFuncDesc(desc);
}

TEST(TypeLibrary, Enumerations) {
  auto lib = LoadModuleLibrary();
  ASSERT_TRUE(lib);
  using Values = std::vector<std::pair<const char*, LONG>>;
  // Rows are matched to the library's enumerations by position, so they must stay in the order in
  // which the library declares them. The values within a row are matched by position too.
  const struct {
    const char* name;
    Values values;
  } rows[] = {
      {"tagVXT_JPEG_DCT", {{"VXT_DCT_ISLOW", 0}, {"VXT_DCT_IFAST", 1}, {"VXT_DCT_FLOAT", 2}}},
      {"tagVXT_COLOR_TYPE",
       {{"VXT_COLOR_GRAY", 0},
        {"VXT_COLOR_GRAY_ALPHA", 1},
        {"VXT_COLOR_RGB", 2},
        {"VXT_COLOR_RGBA", 3},
        {"VXT_COLOR_PALETTE", 4},
        {"VXT_COLOR_CMYK", 5},
        {"VXT_COLOR_YCCK", 6}}},
      {"tagVXT_PNG_COLOR",
       {{"VXT_PNG_COLOR_AUTO", 0},
        {"VXT_PNG_COLOR_GRAY", 1},
        {"VXT_PNG_COLOR_GRAY_ALPHA", 2},
        {"VXT_PNG_COLOR_RGB", 3},
        {"VXT_PNG_COLOR_RGBA", 4},
        {"VXT_PNG_COLOR_PALETTE", 5}}},
      {"tagVXT_PNG_FILTER",
       {{"VXT_PNG_FILTER_ADAPTIVE", 0},
        {"VXT_PNG_FILTER_NONE", 1},
        {"VXT_PNG_FILTER_SUB", 2},
        {"VXT_PNG_FILTER_UP", 3},
        {"VXT_PNG_FILTER_AVERAGE", 4},
        {"VXT_PNG_FILTER_PAETH", 5}}},
      {"tagVXT_DAMAGE",
       {{"VXT_DAMAGE_NONE", 0},
        {"VXT_DAMAGE_TRUNCATED", 1},
        {"VXT_DAMAGE_DATA", 2},
        {"VXT_DAMAGE_RECOVERED", 3}}},
      {"tagVXT_FRAME_KIND", {{"VXT_FRAMES_ANIMATION", 0}, {"VXT_FRAMES_PAGES", 1}}},
      {"tagVXT_SETTING_KIND",
       {{"VXT_SETTING_NUMBER", 0}, {"VXT_SETTING_SWITCH", 1}, {"VXT_SETTING_CHOICE", 2}}},
  };
  std::vector<ComPtr<ITypeInfo>> enums;
  for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
    TYPEKIND kind{};
    lib->GetTypeInfoType(i, &kind);
    // Skips interfaces and classes, so that position e in enums lines up with position e in rows.
    if (kind != TKIND_ENUM) continue;
    // Adds an empty pointer first and lets GetTypeInfo fill it in place, so the vector owns the
    // reference from the start.
    enums.emplace_back();
    lib->GetTypeInfo(i, enums.back().Put());
  }
  // Must stop the test on a mismatch: the loop below indexes rows with positions in enums, and a
  // surplus enumeration would read past the end of the seven rows.
  ASSERT_EQ(enums.size(), 7u);
  for (size_t e = 0; e < enums.size(); ++e) {
    SCOPED_TRACE(rows[e].name);
    ITypeInfo* info = enums[e].Get();
    EXPECT_EQ(Doc(info, MEMBERID_NIL), rows[e].name);
    const Values& expected = rows[e].values;
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->cVars, expected.size());
    info->ReleaseTypeAttr(attr);
    for (UINT i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(expected[i].first);
      VARDESC* var = nullptr;
      ASSERT_EQ(info->GetVarDesc(i, &var), S_OK);
      EXPECT_EQ(var->varkind, VAR_CONST);
      // The VARIANT's value is a union, so its type is established before lVal is read.
      ASSERT_EQ(var->lpvarValue->vt, VT_I4);
      EXPECT_EQ(var->lpvarValue->lVal, expected[i].second);
      // The constant's name is not part of the VARDESC; it comes from the documentation stored
      // under its member id.
      EXPECT_EQ(Doc(info, var->memid), expected[i].first);
      info->ReleaseVarDesc(var);
    }
    // A non-null marker that is never dereferenced. It shows that the failing call below clears
    // the output pointer instead of leaving it as it was.
    VARDESC* var = reinterpret_cast<VARDESC*>(0x1);
    // Valid indices run from 0 to size - 1, so the size itself is the first one out of range.
    EXPECT_EQ(info->GetVarDesc(static_cast<UINT>(expected.size()), &var), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(var, nullptr);
  }
}

// The later entries come after all the earlier ones, so that every earlier index stays: the
// DCT enumeration first, the last class (PngProp) where it was, then the colour type and the
// two metadata interfaces, the scaled import, the PNG colour type's five, the further
// metadata and the colour conversion, the damage kind and its interface, the limits and
// frames interfaces and the frames' kind, then the setting kind and the settings description.
TEST(TypeLibrary, LaterEntriesComeLast) {
  auto lib = LoadModuleLibrary();
  ASSERT_TRUE(lib);
  const UINT count = lib->GetTypeInfoCount();
  // Runs parallel to indices below: entry i names the type expected at indices[i]. The two arrays
  // must keep the same length and order.
  const char* const expected[] = {"tagVXT_JPEG_DCT",
                                  "PngProp",
                                  "tagVXT_COLOR_TYPE",
                                  "IZUZavezImageMetadata",
                                  "IZUZavezExportMetadata",
                                  "IZUZavezScaledImport",
                                  "tagVXT_PNG_COLOR",
                                  "tagVXT_PNG_FILTER",
                                  "IPngExportCtrl2",
                                  "IZUZavezExtraSettings",
                                  "IZUZavezExportSource",
                                  "IZUZavezImageMetadataEx",
                                  "IZUZavezExportMetadataEx",
                                  "IZUZavezImportColor",
                                  "tagVXT_DAMAGE",
                                  "IZUZavezImportDamage",
                                  "IZUZavezExportLimits",
                                  "IZUZavezImageFrames",
                                  "tagVXT_FRAME_KIND",
                                  "tagVXT_SETTING_KIND",
                                  "IZUZavezExportSettings"};
  // Positions 1 to 22 are not checked here. The last two are counted from the end, which with 43
  // entries makes them 41 and 42. A new entry appended to the library shifts both, so they then
  // need fixed numbers and the newcomer takes the final place.
  const UINT indices[] = {0,  23, 24, 25, 26, 27, 28, 29, 30,        31,       32,
                          33, 34, 35, 36, 37, 38, 39, 40, count - 2, count - 1};
  for (size_t i = 0; i < std::size(indices); ++i) {
    SCOPED_TRACE(expected[i]);
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(lib->GetTypeInfo(indices[i], info.Put()), S_OK);
    EXPECT_EQ(Doc(info.Get(), MEMBERID_NIL), expected[i]);
  }
  // The total agrees with the other tests: 22 interfaces, 7 enumerations and 14 classes make 43.
  EXPECT_EQ(count, 43u)
      << "one enumeration, nine interfaces, fourteen classes, the three "
         "metadata entries, the scaled import, the five of the PNG colour type, "
         "the three of the further metadata, the two of the damage report, the limits "
         "and frames, the frames' kind, and the two of the settings description";
}

// GetFrameKind hands its kind out through the enumeration declared after the interface.
TEST(TypeLibrary, FrameKindParameterType) {
  auto lib = LoadModuleLibrary();
  ASSERT_TRUE(lib);
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(IID_IZUZavezImageFrames, info.Put()), S_OK);
  FUNCDESC* func = nullptr;
  // GetFrameKind is the second method of its interface, hence index 1.
  ASSERT_EQ(info->GetFuncDesc(1, &func), S_OK);
  ASSERT_EQ(func->cParams, 1);
  const TYPEDESC& kind = func->lprgelemdescParam[0].tdesc;
  ASSERT_EQ(kind.vt, VT_PTR);
  // One pointer level around a user-defined type is the shape of an enumeration returned through a
  // parameter. An interface would have a second level.
  ASSERT_EQ(kind.lptdesc->vt, VT_USERDEFINED);
  ComPtr<ITypeInfo> target;
  // The interface is entry 39 and the enumeration entry 40, so this reference points forward. It
  // resolves only if type names are bound without depending on the order of declaration.
  ASSERT_EQ(info->GetRefTypeInfo(kind.lptdesc->hreftype, target.Put()), S_OK);
  EXPECT_EQ(Doc(target.Get(), MEMBERID_NIL), "tagVXT_FRAME_KIND");
  info->ReleaseFuncDesc(func);
}

// GetDamage hands its kind out through the enumeration and its message as a BSTR.
TEST(TypeLibrary, DamageParameterTypes) {
  auto lib = LoadModuleLibrary();
  ASSERT_TRUE(lib);
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(IID_IZUZavezImportDamage, info.Put()), S_OK);
  FUNCDESC* damage = nullptr;
  ASSERT_EQ(info->GetFuncDesc(0, &damage), S_OK);
  ASSERT_EQ(damage->cParams, 3);
  // Refers to memory owned by damage, as message does below, so the release waits until the end of
  // the test.
  const TYPEDESC& kind = damage->lprgelemdescParam[0].tdesc;
  ASSERT_EQ(kind.vt, VT_PTR);
  ASSERT_EQ(kind.lptdesc->vt, VT_USERDEFINED);
  ComPtr<ITypeInfo> target;
  ASSERT_EQ(info->GetRefTypeInfo(kind.lptdesc->hreftype, target.Put()), S_OK);
  EXPECT_EQ(Doc(target.Get(), MEMBERID_NIL), "tagVXT_DAMAGE");
  EXPECT_EQ(damage->lprgelemdescParam[1].tdesc.lptdesc->vt, VT_I4);
  const TYPEDESC& message = damage->lprgelemdescParam[2].tdesc;
  // An exact comparison: the message is a plain output and does not carry the return value flag
  // that GetImportObject's last parameter has.
  EXPECT_EQ(damage->lprgelemdescParam[2].paramdesc.wParamFlags, PARAMFLAG_FOUT);
  ASSERT_EQ(message.vt, VT_PTR);
  // A BSTR is a type of its own in a description, so a returned string shows one pointer level and
  // not two.
  EXPECT_EQ(message.lptdesc->vt, VT_BSTR);
  info->ReleaseFuncDesc(damage);
}

// GetSettingInfo hands its key and help out as BSTRs and its kind through the enumeration.
TEST(TypeLibrary, SettingsParameterTypes) {
  auto lib = LoadModuleLibrary();
  ASSERT_TRUE(lib);
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(IID_IZUZavezExportSettings, info.Put()), S_OK);
  FUNCDESC* described = nullptr;
  // Index 1 selects GetSettingInfo; GetSettingCount comes before it.
  ASSERT_EQ(info->GetFuncDesc(1, &described), S_OK);
  ASSERT_EQ(described->cParams, 7);
  // The index is the method's one input, passed by value; the checks below cover the six outputs
  // that follow it.
  EXPECT_EQ(described->lprgelemdescParam[0].tdesc.vt, VT_I4);
  EXPECT_EQ(described->lprgelemdescParam[0].paramdesc.wParamFlags, PARAMFLAG_FIN);
  // Parameters 1 and 2 are key and help.
  for (int text : {1, 2}) {
    const TYPEDESC& type = described->lprgelemdescParam[text].tdesc;
    EXPECT_EQ(described->lprgelemdescParam[text].paramdesc.wParamFlags, PARAMFLAG_FOUT);
    ASSERT_EQ(type.vt, VT_PTR);
    EXPECT_EQ(type.lptdesc->vt, VT_BSTR);
  }
  const TYPEDESC& kind = described->lprgelemdescParam[3].tdesc;
  ASSERT_EQ(kind.vt, VT_PTR);
  ASSERT_EQ(kind.lptdesc->vt, VT_USERDEFINED);
  ComPtr<ITypeInfo> target;
  ASSERT_EQ(info->GetRefTypeInfo(kind.lptdesc->hreftype, target.Put()), S_OK);
  EXPECT_EQ(Doc(target.Get(), MEMBERID_NIL), "tagVXT_SETTING_KIND");
  // Parameters 4 to 6 are minimum, maximum and choiceCount, each a pointer to a 32-bit integer.
  for (int number : {4, 5, 6}) {
    ASSERT_EQ(described->lprgelemdescParam[number].tdesc.vt, VT_PTR);
    EXPECT_EQ(described->lprgelemdescParam[number].tdesc.lptdesc->vt, VT_I4);
  }
  info->ReleaseFuncDesc(described);
}

// GetFacts hands its colour type out through the enumeration; the blocks come out as
// pointers to pointers to bytes.
TEST(TypeLibrary, MetadataParameterTypes) {
  auto lib = LoadModuleLibrary();
  ASSERT_TRUE(lib);
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(IID_IZUZavezImageMetadata, info.Put()), S_OK);
  FUNCDESC* facts = nullptr;
  ASSERT_EQ(info->GetFuncDesc(0, &facts), S_OK);
  ASSERT_EQ(facts->cParams, 4);
  // Parameter 1 is colorType. The reference is dead once facts is released below, so its target is
  // resolved before that.
  const TYPEDESC& type = facts->lprgelemdescParam[1].tdesc;
  ASSERT_EQ(type.vt, VT_PTR);
  ASSERT_EQ(type.lptdesc->vt, VT_USERDEFINED);
  ComPtr<ITypeInfo> target;
  ASSERT_EQ(info->GetRefTypeInfo(type.lptdesc->hreftype, target.Put()), S_OK);
  EXPECT_EQ(Doc(target.Get(), MEMBERID_NIL), "tagVXT_COLOR_TYPE");
  info->ReleaseFuncDesc(facts);
  FUNCDESC* exif = nullptr;
  // Index 4 is GetExif, chosen as the example for the methods that return a block of bytes with
  // its size.
  ASSERT_EQ(info->GetFuncDesc(4, &exif), S_OK);
  const TYPEDESC& data = exif->lprgelemdescParam[0].tdesc;
  EXPECT_EQ(exif->lprgelemdescParam[0].paramdesc.wParamFlags, PARAMFLAG_FOUT);
  ASSERT_EQ(data.vt, VT_PTR);
  ASSERT_EQ(data.lptdesc->vt, VT_PTR);
  // The outer pointer is the output parameter and the inner one the address of the block it
  // receives, which gives unsigned char** in C++ terms.
  EXPECT_EQ(data.lptdesc->lptdesc->vt, VT_UI1);
  EXPECT_EQ(exif->lprgelemdescParam[1].tdesc.lptdesc->vt, VT_I4);
  info->ReleaseFuncDesc(exif);
}

TEST(TypeLibrary, CoclassesNameTheirInterfaces) {
  auto lib = LoadModuleLibrary();
  ASSERT_TRUE(lib);
  // A sample of the library's classes: one with a single interface, one with two, and one that
  // names nothing beyond IUnknown. The interfaces stand in declaration order, since the default
  // one has to come first.
  const struct {
    const CLSID* clsid;
    const char* name;
    std::vector<std::string> interfaces;
  } rows[] = {
      {&CLSID_ImageImportQuery, "ImageImportQuery", {"IZUZavezImportQuery"}},
      {&CLSID_BitmapExport, "BitmapExport", {"IZUZavezExport", "IBitmapExportCtrl"}},
      {&CLSID_PngProp, "PngProp", {"IUnknown"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(*row.clsid, info.Put()), S_OK);
    std::string help;
    EXPECT_EQ(Doc(info.Get(), MEMBERID_NIL, &help), row.name);
    EXPECT_EQ(help, std::string(row.name) + " Class");
    std::vector<std::string> got;
    // Has no upper bound of its own: it ends when the index passes the last interface and the
    // lookup stops returning S_OK. For BitmapExport that happens at i = 2.
    for (UINT i = 0;; ++i) {
      HREFTYPE ref = 0;
      if (info->GetRefTypeOfImplType(i, &ref) != S_OK) break;
      // Starts at a value that matches neither expected result, so flags left unwritten would be
      // noticed.
      INT flags = -1;
      ASSERT_EQ(info->GetImplTypeFlags(i, &flags), S_OK);
      // The first interface listed is the class's default one; the others carry no flags, which
      // also means that none is marked as an event source.
      EXPECT_EQ(flags, i == 0 ? IMPLTYPEFLAG_FDEFAULT : 0);
      ComPtr<ITypeInfo> target;
      ASSERT_EQ(info->GetRefTypeInfo(ref, target.Put()), S_OK);
      got.push_back(Doc(target.Get(), MEMBERID_NIL));
    }
    EXPECT_EQ(got, row.interfaces);
  }
}

TEST(TypeLibrary, UnneededSlotsAnswerNotImplemented) {
  auto lib = LoadModuleLibrary();
  ASSERT_TRUE(lib);
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(lib->GetTypeInfo(0, info.Put()), S_OK);
  // A marker that is never dereferenced, used to show that the unimplemented call still sets its
  // output to null.
  ITypeComp* comp = reinterpret_cast<ITypeComp*>(0x1);
  EXPECT_EQ(lib->GetTypeComp(&comp), E_NOTIMPL);
  EXPECT_EQ(comp, nullptr);
  // Null arguments are enough here, because the expected answer does not depend on them.
  EXPECT_EQ(info->Invoke(nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(info->AddressOfMember(0, INVOKE_FUNC, nullptr), E_NOTIMPL);
  ComPtr<ITypeInfo> none;
  // The count is one past the last valid index. Running off the end is reported as a missing
  // element, unlike the unimplemented calls above.
  EXPECT_EQ(lib->GetTypeInfo(lib->GetTypeInfoCount(), none.Put()), TYPE_E_ELEMENTNOTFOUND);
}

TEST(TypeLibrary, MalformedDescriptionsAreRefused) {
  // Most texts start from a valid library line and break one rule. The bad GUID has 11 digits in
  // its last group instead of 12, the bad version is 1 without a minor part, and the open quote
  // lacks its closing mark. Nowhere is a type name that nothing declares.
  const struct {
    const char* name;
    const char* text;
  } cases[] = {
      {"empty", ""},
      {"no library line", "interface I 00000000-0000-0000-0000-000000000001 \"h\"\n"},
      {"bad guid", "library 7599AD07-D6DC-49A9-8EEF-1EFF4691A7F 1.0 L \"h\"\n"},
      {"bad version", "library 7599AD07-D6DC-49A9-8EEF-1EFF4691A7FA 1 L \"h\"\n"},
      {"two libraries",
       "library 7599AD07-D6DC-49A9-8EEF-1EFF4691A7FA 1.0 L \"h\"\n"
       "library 7599AD07-D6DC-49A9-8EEF-1EFF4691A7FA 1.0 L \"h\"\n"},
      {"unknown type name",
       "library 7599AD07-D6DC-49A9-8EEF-1EFF4691A7FA 1.0 L \"h\"\n"
       "interface I 00000000-0000-0000-0000-000000000001 \"h\"\n"
       "  func F 1 \"h\"\n    param in Nowhere* p\n"},
      {"param outside a func",
       "library 7599AD07-D6DC-49A9-8EEF-1EFF4691A7FA 1.0 L \"h\"\n"
       "  param in long p\n"},
      {"unknown flag",
       "library 7599AD07-D6DC-49A9-8EEF-1EFF4691A7FA 1.0 L \"h\"\n"
       "interface I 00000000-0000-0000-0000-000000000001 \"h\"\n"
       "  func F 1 \"h\"\n    param sideways long p\n"},
      {"open quote", "library 7599AD07-D6DC-49A9-8EEF-1EFF4691A7FA 1.0 L \"h\n"},
      {"unknown line", "library 7599AD07-D6DC-49A9-8EEF-1EFF4691A7FA 1.0 L \"h\"\nbanana\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vxtest::TempDir dir;
    const auto path = dir / "lib.tlb";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before LoadTypeLib opens it.
    std::ofstream(path) << c.text;
    ComPtr<ITypeLib> lib;
    // The file exists but cannot be parsed, which is reported differently from a file that is not
    // there, as checked after the loop.
    EXPECT_EQ(LoadTypeLib(vxtest::Wide(path).c_str(), lib.Put()), TYPE_E_INVDATAREAD);
    // A refused description must not leave a partly built library behind in the output pointer.
    EXPECT_FALSE(lib);
  }
  ComPtr<ITypeLib> lib;
  EXPECT_EQ(LoadTypeLib(u"/nonexistent/lib.tlb", lib.Put()), TYPE_E_CANTLOADLIBRARY);
}

TEST(TypeLibrary, FallsBackToTheTlbBesideTheNamedFile) {
  vxtest::TempDir dir;
  // Only the .tlb is placed in the directory; module.so, the file named in the load below, is
  // never created.
  std::filesystem::copy_file(VX_TYPE_LIBRARY_FILE, dir / "module.tlb");
  ComPtr<ITypeLib> lib;
  ASSERT_EQ(LoadTypeLib(vxtest::Wide(dir / "module.so").c_str(), lib.Put()), S_OK);
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
  // Comparing the library id shows that the copy beside the named file was really read.
  EXPECT_EQ(attr->guid, LIBID_vximgioLib);
  lib->ReleaseTLibAttr(attr);
}

TEST(TypeLibrary, RegisterWritesTheLibraryKeysAndUnregisterRemovesThem) {
  vxtest::TempDir dir;
  auto lib = LoadModuleLibrary();
  ASSERT_TRUE(lib);
  // No help directory is given, so the HELPDIR value expected below is the directory part of the
  // library path: /opt/vx for /opt/vx/libvximgio.so.
  ASSERT_EQ(RegisterTypeLib(lib.Get(), u"/opt/vx/libvximgio.so", nullptr), S_OK);
  const std::string key = "TypeLib\\{7599AD07-D6DC-49A9-8EEF-1EFF4691A7FA}";
  // Compares the complete dump from the root, so the test needs a registry with no other keys when
  // it starts. The path appears under 1.0\0\win64, that is version, locale and platform.
  EXPECT_EQ(vxtest::DumpUnder(""),
            (std::vector<std::string>{
                "TypeLib", key, key + "\\1.0", key + "\\1.0 : @ = sz:vximgio 1.0 Type Library",
                key + "\\1.0\\0", key + "\\1.0\\0\\win64",
                key + "\\1.0\\0\\win64 : @ = sz:/opt/vx/libvximgio.so", key + "\\1.0\\FLAGS",
                key + "\\1.0\\FLAGS : @ = sz:0", key + "\\1.0\\HELPDIR",
                key + "\\1.0\\HELPDIR : @ = sz:/opt/vx"}))
      << "custom interfaces get no Interface keys from the type library";
  // Version 1.0, locale 0 and the 64-bit platform have to match the subkeys written by the
  // registration.
  EXPECT_EQ(UnRegisterTypeLib(LIBID_vximgioLib, 1, 0, 0, SYS_WIN64), S_OK);
  // The library's own key goes with all its subkeys, while the shared TypeLib parent stays, now
  // empty.
  EXPECT_EQ(vxtest::DumpUnder(""), std::vector<std::string>{"TypeLib"});
  // Removing a library that is no longer registered is reported as an error and does not count as
  // success.
  EXPECT_EQ(UnRegisterTypeLib(LIBID_vximgioLib, 1, 0, 0, SYS_WIN64), TYPE_E_LIBNOTREGISTERED);
}

}  // namespace

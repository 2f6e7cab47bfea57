// Component categories manager interfaces with the platform's identifiers and slot order.
#pragma once

#include "comrt/unknown.h"

// Declares the contract for grouping classes into categories. ICatRegister records categories and
// the classes that implement or require them, and ICatInformation reads this back, mostly through
// enumerator objects. Callers reach methods by v-table position, so reordering or inserting a
// virtual method breaks binaries built against the old layout.
inline constexpr IID IID_IEnumGUID = {0x0002E000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// Class and category enumerators share this identifier because they are one interface;
// QueryInterface cannot tell which kind of GUID an enumerator yields.
inline constexpr IID IID_IEnumCLSID = IID_IEnumGUID;
inline constexpr IID IID_IEnumCATEGORYINFO = {
    0x0002E011, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_ICatRegister = {
    0x0002E012, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_ICatInformation = {
    0x0002E013, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr CLSID CLSID_StdComponentCategoriesMgr = {
    0x0002E005, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Category results, platform values.
constexpr HRESULT CAT_E_CATIDNOEXIST = MakeHresult(0x80040160u);
constexpr HRESULT CAT_E_NODESCRIPTION = MakeHresult(0x80040161u);

struct CATEGORYINFO {
  CATID catid;
  LCID lcid;
  // Stored inline, so a description has at most 127 characters plus the terminator, and copying
  // the structure copies the text.
  OLECHAR szDescription[128];
};

struct IEnumGUID : IUnknown {
  // Next reports a short batch with S_FALSE, a success code, so loops must compare with S_OK or
  // look at fetched.
  virtual HRESULT Next(ULONG celt, GUID* rgelt, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG celt) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumGUID** ppenum) = 0;
};
using IEnumCLSID = IEnumGUID;
using IEnumCATID = IEnumGUID;

struct IEnumCATEGORYINFO : IUnknown {
  virtual HRESULT Next(ULONG celt, CATEGORYINFO* rgelt, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG celt) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumCATEGORYINFO** ppenum) = 0;
};

struct ICatRegister : IUnknown {
  virtual HRESULT RegisterCategories(ULONG count, CATEGORYINFO info[]) = 0;
  virtual HRESULT UnRegisterCategories(ULONG count, CATID catids[]) = 0;
  virtual HRESULT RegisterClassImplCategories(REFCLSID clsid, ULONG count, CATID catids[]) = 0;
  virtual HRESULT UnRegisterClassImplCategories(REFCLSID clsid, ULONG count, CATID catids[]) = 0;
  virtual HRESULT RegisterClassReqCategories(REFCLSID clsid, ULONG count, CATID catids[]) = 0;
  virtual HRESULT UnRegisterClassReqCategories(REFCLSID clsid, ULONG count, CATID catids[]) = 0;
};

struct ICatInformation : IUnknown {
  virtual HRESULT EnumCategories(LCID lcid, IEnumCATEGORYINFO** ppenum) = 0;
  // The caller frees the returned description with CoTaskMemFree.
  virtual HRESULT GetCategoryDesc(REFCATID catid, LCID lcid, LPWSTR* desc) = 0;
  virtual HRESULT EnumClassesOfCategories(ULONG cImplemented, const CATID implemented[],
                                          ULONG cRequired, const CATID required[],
                                          IEnumGUID** ppenum) = 0;
  // Answers yes with S_OK and no with S_FALSE; SUCCEEDED accepts both, so compare with S_OK.
  virtual HRESULT IsClassOfCategories(REFCLSID clsid, ULONG cImplemented, const CATID implemented[],
                                      ULONG cRequired, const CATID required[]) = 0;
  virtual HRESULT EnumImplCategoriesOfClass(REFCLSID clsid, IEnumGUID** ppenum) = 0;
  virtual HRESULT EnumReqCategoriesOfClass(REFCLSID clsid, IEnumGUID** ppenum) = 0;
};

// The published identities of libvximgio-ppm, the example format module, and the settings
// interface of its exporter.
//
// The module adds its importer creator and its exporter to the image categories of
// vximgio/vximgio.h, so a host finds PPM through ImageImportQuery and ImageExportQuery once the
// module is registered. The importer answers IZUZavezImport, the exporter IZUZavezExport,
// IPpmExportCtrl and IZUZavezExportLimits.
#pragma once

#include "vximgio/vximgio.h"

// --- Type library --------------------------------------------------------
inline constexpr GUID LIBID_vximgioPpmLib = comrt::MakeGuid("83A06706-D940-4EB2-8AF5-5F7E99D04ED5");

// --- Interface identifiers ---------------------------------------------
inline constexpr IID IID_IPpmExportCtrl = comrt::MakeGuid("6D79CC99-7290-455E-B493-B408696DC2F4");

// --- Class identifiers, in class-table order ---------------------------
inline constexpr CLSID CLSID_PpmImageImportCreator =
    comrt::MakeGuid("DBA38B06-83F4-466C-8BB7-DFD86B048AC0");
inline constexpr CLSID CLSID_PpmExport = comrt::MakeGuid("85426613-ED1D-4143-9A76-2BEB0FF83CF8");
inline constexpr CLSID CLSID_PpmProp = comrt::MakeGuid("4C0E7DA2-94DD-41E9-81F1-A5D31184E303");

// --- Interfaces ---------------------------------------------------------
// The PPM exporter's settings. The put stores the value and marks the settings changed; the
// get answers E_POINTER for a null pointer.
struct IPpmExportCtrl : IUnknown {
  // 1: plain PPM (P3), the samples as decimal text; 0: raw PPM (P6), a byte each (0). Any
  // non-zero value is 1.
  virtual HRESULT get_Plain(LONG* pVal) = 0;
  virtual HRESULT put_Plain(LONG value) = 0;
};

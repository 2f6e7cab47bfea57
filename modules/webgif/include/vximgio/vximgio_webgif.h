// The published identities of libvximgio-webgif, the WebP and GIF format module, and the
// settings interface of its WebP exporter.
//
// The module adds its importer creators and its exporter to the image categories of
// vximgio/vximgio.h, so a host finds WebP and GIF through ImageImportQuery and
// ImageExportQuery once the module is registered; it creates the classes below only to reach
// them directly. The importers and the exporter answer the interfaces of vximgio/vximgio.h.
#pragma once

#include "vximgio/vximgio.h"

// --- Type library --------------------------------------------------------
inline constexpr GUID LIBID_vximgioWebGifLib =
    comrt::MakeGuid("B21E0DB1-D28A-43CD-BC08-F0ADB5CE348E");

// --- Interface identifiers ---------------------------------------------
inline constexpr IID IID_IWebpExportCtrl = comrt::MakeGuid("FF0B1BF2-BF9C-4D8B-BDD9-B5E77DFF6E13");

// --- Class identifiers, in class-table order ---------------------------
inline constexpr CLSID CLSID_WebpImageImportCreator =
    comrt::MakeGuid("EC1FBA72-55BD-4AD1-8143-51BD5CF8BA8B");
inline constexpr CLSID CLSID_GifImageImportCreator =
    comrt::MakeGuid("E300299A-AC76-485D-A333-88C16D3F2831");
inline constexpr CLSID CLSID_WebpExport = comrt::MakeGuid("9FDD3667-373D-4629-8CEA-5CC37E7E15EC");
inline constexpr CLSID CLSID_WebpProp = comrt::MakeGuid("328B6CF6-BA3B-49EC-93D3-12037849A719");

// --- Interfaces ---------------------------------------------------------
// The WebP exporter's settings. Every put stores the value after its own limiting and marks
// the settings changed; every get answers E_POINTER for a null pointer.
struct IWebpExportCtrl : IUnknown {
  virtual HRESULT get_Quality(LONG* pVal) = 0;
  virtual HRESULT put_Quality(LONG value) = 0;  // 0..100 (75); limited to that range
  virtual HRESULT get_Lossless(LONG* pVal) = 0;
  virtual HRESULT put_Lossless(LONG value) = 0;  // 0 or 1 (0); any non-zero value is 1
  virtual HRESULT get_Method(LONG* pVal) = 0;
  virtual HRESULT put_Method(LONG value) = 0;  // 0 (fastest) .. 6 (smallest) (4); limited
};

// The published identities of libvximgio-tiff, the TIFF format module, and the settings
// interface of its exporter.
//
// The module adds its importer creator and its exporter to the image categories of
// vximgio/vximgio.h, so a host finds TIFF through ImageImportQuery and ImageExportQuery once
// the module is registered; it creates the classes below only to reach them directly. The
// importer answers IZUZavezImport and IZUZavezImageMetadata, the exporter IZUZavezExport,
// ITiffExportCtrl and IZUZavezExportMetadata.
#pragma once

#include "vximgio/vximgio.h"

// --- Type library --------------------------------------------------------
inline constexpr GUID LIBID_vximgioTiffLib =
    comrt::MakeGuid("E7160A3B-D7EC-46E2-88A5-101B07AED506");

// --- Interface identifiers ---------------------------------------------
inline constexpr IID IID_ITiffExportCtrl = comrt::MakeGuid("E61BD7C3-9841-4B43-A2EC-24490519ACCA");

// --- Class identifiers, in class-table order ---------------------------
inline constexpr CLSID CLSID_TiffImageImportCreator =
    comrt::MakeGuid("F8B4B5FB-5767-481C-A80A-2CCB6BA3E6F2");
inline constexpr CLSID CLSID_TiffExport = comrt::MakeGuid("E1D249D0-8035-45A9-AD89-59CB95C3DF56");
inline constexpr CLSID CLSID_TiffProp = comrt::MakeGuid("AD7A78AE-9E9A-4240-A5F2-8B248100FE37");

// The compressions the exporter writes: the values of the TIFF Compression tag.
enum tagVXT_TIFF_COMPRESSION : int32_t {
  VXT_TIFF_NONE = 1,
  VXT_TIFF_LZW = 5,
  VXT_TIFF_JPEG = 7,
  VXT_TIFF_DEFLATE = 8,  // Adobe's Deflate, as zlib writes it
  VXT_TIFF_PACKBITS = 32773,
};
static_assert(sizeof(tagVXT_TIFF_COMPRESSION) == 4);

// --- Interfaces ---------------------------------------------------------
// The TIFF exporter's settings. Every put stores the value after its own limiting and marks
// the settings changed, also when it ignores the value; every get answers E_POINTER for a null
// pointer.
struct ITiffExportCtrl : IUnknown {
  // A tagVXT_TIFF_COMPRESSION value (LZW); any other value is ignored.
  virtual HRESULT get_Compression(LONG* pVal) = 0;
  virtual HRESULT put_Compression(LONG value) = 0;
  // The horizontal predictor before LZW or Deflate, 0 or 1 (1); any non-zero value is 1.
  // The other compressions write no predictor whatever it says.
  virtual HRESULT get_Predictor(LONG* pVal) = 0;
  virtual HRESULT put_Predictor(LONG value) = 0;
  // The quality of JPEG compression, 0..100 (75); limited to that range.
  virtual HRESULT get_JpegQuality(LONG* pVal) = 0;
  virtual HRESULT put_JpegQuality(LONG value) = 0;
};

// The metadata containers of a JPEG file's application markers: APP1 "Exif\0\0" with the EXIF
// block, APP1 with the XMP namespace and the packet, and the JFIF header's density. (The APP2
// ICC_PROFILE chain is split and joined by libjpeg-turbo's own functions.)
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/metadata/image_metadata.h"

namespace vx {

// The data of one marker: 65,535 less its two length bytes.
constexpr size_t kJpegMarkerDataMax = 65533;
constexpr uint8_t kExifApp1Signature[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr char kXmpApp1Signature[] = "http://ns.adobe.com/xap/1.0/";  // with its zero, 29 bytes
constexpr size_t kExifInApp1Max = kJpegMarkerDataMax - sizeof(kExifApp1Signature);
constexpr size_t kXmpInApp1Max = kJpegMarkerDataMax - sizeof(kXmpApp1Signature);
// A profile travels in at most 255 APP2 markers of 65,519 bytes each (the rest of a marker is
// its "ICC_PROFILE" signature and the sequence number and count).
constexpr size_t kJpegIccProfileMax = 255 * size_t{65519};

// The EXIF block or XMP packet of one APP1 marker's data; empty when the marker holds the other
// kind (or something else).
Bytes ExifFromApp1(const uint8_t* data, size_t size);
Bytes XmpFromApp1(const uint8_t* data, size_t size);

// One APP1 marker's data for the block; empty when the block is empty or does not fit a marker.
Bytes ExifApp1(const Bytes& exif);
Bytes XmpApp1(const Bytes& xmp);

// The JFIF density fields: unit 0 (an aspect ratio only), 1 (per inch) or 2 (per centimetre).
struct JfifDensity {
  uint8_t unit = 0;
  uint16_t x = 1;
  uint16_t y = 1;
};

// Dots per inch are rounded to whole pixels per metre, which turns every whole number of dots
// per inch back into itself. Unit 0, any other unit or a zero density is no resolution.
Resolution ResolutionFromJfif(const JfifDensity& density);
// Whole dots per inch when they give the resolution back exactly, else per centimetre when
// both values are whole hundreds per metre, else the nearest whole dots per inch.
JfifDensity JfifFromResolution(const Resolution& resolution);

}  // namespace vx

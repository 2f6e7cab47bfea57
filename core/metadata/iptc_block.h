// IPTC-IIM datasets (captions, keywords, by-line, copyright) and the Photoshop block that JPEG's
// APP13 "Photoshop 3.0" marker holds them in, as resource 0x0404 among the block's "8BIM"
// resources.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/metadata/image_metadata.h"
#include "core/metadata/jpeg_app_markers.h"

namespace vx {

constexpr char kPhotoshopApp13Signature[] = "Photoshop 3.0";  // with its zero, 14 bytes

// True when the bytes are a run of whole datasets (tag 0x1C, record, dataset, a two-byte
// length or an extended one) from the first byte to the last, zero padding after them allowed.
bool IptcReadable(const Bytes& iptc);

// The datasets of every IPTC resource in a Photoshop block (the APP13 data after its
// signature), joined; empty when there is none. Resources that run past the block end the walk.
Bytes IptcFromPhotoshop(const uint8_t* data, size_t size);

// One APP13 marker's data holding the datasets as the only resource; empty when they do not
// fit a marker.
Bytes PhotoshopApp13(const Bytes& iptc);

// The most bytes of datasets one APP13 marker holds: its data less the signature, one resource's
// header and the pad byte that an odd length takes.
constexpr size_t kIptcInApp13Max = kJpegMarkerDataMax - sizeof(kPhotoshopApp13Signature) - 12 - 1;

}  // namespace vx

// The metadata a JPEG file is written with: the JFIF density, APP1 "Exif", APP1 XMP and the
// profile as an APP2 ICC_PROFILE chain of 65,519-byte pieces (libjpeg-turbo numbers them).
// An empty record changes nothing, so the file stays what it was without it.
#pragma once

#include "core/formats/jpeg_error_manager.h"
#include "core/metadata/image_metadata.h"

namespace vx {

// What the most a JPEG file can hold of each block: one APP1 marker for EXIF and for XMP,
// 255 APP2 markers for the profile.
constexpr size_t kJpegIccProfileMax = 255 * size_t{65519};

// The APP1 marker data, made before compression starts (so that the guarded step below holds
// no object with a destructor).
struct JpegMetadataMarkers {
  Bytes exif;
  Bytes xmp;
};
JpegMetadataMarkers MakeJpegMetadataMarkers(const ImageMetadata& metadata);

// Between jpeg_set_defaults and jpeg_start_compress: the density of the JFIF header.
void SetJpegDensity(j_compress_ptr cinfo, const Resolution& resolution);

// After jpeg_start_compress, before the first row: writes the markers and the profile. Arms
// err's recovery point; false when libjpeg reported an error.
bool GuardedWriteJpegMetadata(j_compress_ptr cinfo, JpegErrorManager* err,
                              const JpegMetadataMarkers* markers, const Bytes* profile);

}  // namespace vx

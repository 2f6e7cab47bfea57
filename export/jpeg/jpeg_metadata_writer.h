// The metadata a JPEG file is written with: the JFIF density, APP1 "Exif", APP1 XMP, the
// profile as an APP2 ICC_PROFILE chain of 65,519-byte pieces (libjpeg-turbo numbers them), the
// IPTC datasets in an APP13 "Photoshop 3.0" block and each "Comment" text as a COM marker.
// An empty record changes nothing, so the file stays what it was without it.
#pragma once

#include <vector>

#include "core/formats/jpeg_error_manager.h"
#include "core/metadata/image_metadata.h"

namespace vx {

// The APP1 marker data and the profile to write, made before compression starts (so that the
// guarded step below holds no object with a destructor). The profile is written only when its
// colour space is that of the samples (grey or RGB) and it fits the markers; it stays the
// record's.
struct JpegMetadataMarkers {
  Bytes exif;
  Bytes xmp;
  const Bytes* profile = nullptr;
  Bytes photoshop;
  std::vector<const TextEntry*> comments;
};
JpegMetadataMarkers MakeJpegMetadataMarkers(const ImageMetadata& metadata, bool grey);

// Between jpeg_set_defaults and jpeg_start_compress: the density of the JFIF header.
void SetJpegDensity(j_compress_ptr cinfo, const Resolution& resolution);

// After jpeg_start_compress, before the first row: writes the markers and the profile. Arms
// err's recovery point; false when libjpeg reported an error.
bool GuardedWriteJpegMetadata(j_compress_ptr cinfo, JpegErrorManager* err,
                              const JpegMetadataMarkers* markers);

}  // namespace vx

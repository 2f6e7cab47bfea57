// What a JPEG file holds besides its pixels: the frame's facts, the JFIF density (unless EXIF
// states a resolution), APP1 "Exif" and XMP, the IPTC datasets of APP13 "Photoshop 3.0", the
// comments (COM) as "Comment" texts, and the APP2 ICC_PROFILE chain joined by libjpeg-turbo
// (which checks that the sequence numbers run from 1 to the count with none missing or twice).
#pragma once

#include "core/formats/jpeg_error_manager.h"
#include "core/metadata/image_metadata.h"

namespace vx {

// Before jpeg_read_header: APP1, APP2, APP13 and COM markers are kept, each whole (a marker holds
// at most 65,533 bytes, so what is kept never exceeds the file).
void SaveJpegMetadataMarkers(j_decompress_ptr cinfo);

// The joined profile, between jpeg_read_header and the end of decompression; null when the
// file has none or its chain is broken. Arms err's recovery point and holds nothing with a
// destructor; false when libjpeg reported an error. The caller frees *profile with free().
bool GuardedReadIccProfile(j_decompress_ptr cinfo, JpegErrorManager* err, JOCTET** profile,
                           unsigned* length);

// After jpeg_read_header: the facts and the metadata of the saved markers. profile is what
// GuardedReadIccProfile gave (taken over and freed here).
ImageFacts JpegFacts(j_decompress_ptr cinfo);
ImageMetadata JpegMetadata(j_decompress_ptr cinfo, JOCTET* profile, unsigned length);

}  // namespace vx

/*
 * Puts an image's metadata into a JPEG file in three steps that must keep their order around the
 * start of compression. The marker data is built first, while allocation and exceptions are still
 * harmless; the density goes into the compression object before the header is written; the markers
 * follow under libjpeg's error recovery.
 */
#include "export/jpeg/jpeg_metadata_writer.h"

#include "core/metadata/icc_profile.h"
#include "core/metadata/iptc_block.h"
#include "core/metadata/jpeg_app_markers.h"
#include "core/metadata/text_entries.h"

namespace vx {

// The profile and comments are pointers into metadata, which must outlive the result and stay
// unmodified until the markers are written.
JpegMetadataMarkers MakeJpegMetadataMarkers(const ImageMetadata& metadata, bool grey) {
  JpegMetadataMarkers markers{
      ExifApp1(metadata.exif), XmpApp1(metadata.xmp), nullptr, PhotoshopApp13(metadata.iptc), {}};
  for (const TextEntry& e : metadata.text) {
    // A comment too long for one marker is left out whole, neither cut nor split.
    if (IsCommentKeyword(e.keyword) && e.text.size() <= kJpegMarkerDataMax)
      markers.comments.push_back(&e);
  }
  const Bytes& profile = metadata.iccProfile;
  if (profile.size() <= kJpegIccProfileMax && IccProfileSuits(profile, grey)) {
    markers.profile = &profile;
  }
  return markers;
}

void SetJpegDensity(j_compress_ptr cinfo, const Resolution& resolution) {
  // With no known resolution the density fields keep the values already in cinfo.
  if (!resolution.Known()) return;
  const JfifDensity d = JfifFromResolution(resolution);
  cinfo->density_unit = d.unit;
  cinfo->X_density = d.x;
  cinfo->Y_density = d.y;
}

bool GuardedWriteJpegMetadata(j_compress_ptr cinfo, JpegErrorManager* err,
                              const JpegMetadataMarkers* markers) {
  // An error in any library call below jumps back here and gives false; markers written before it
  // are not undone. The recovery point is valid only until this function returns, so later library
  // calls need their own.
  if (setjmp(err->recovery) != 0) return false;
  if (!markers->exif.empty()) {
    jpeg_write_marker(cinfo, JPEG_APP0 + 1, markers->exif.data(),
                      static_cast<unsigned>(markers->exif.size()));
  }
  if (!markers->xmp.empty()) {
    jpeg_write_marker(cinfo, JPEG_APP0 + 1, markers->xmp.data(),
                      static_cast<unsigned>(markers->xmp.size()));
  }
  if (markers->profile != nullptr) {
    jpeg_write_icc_profile(cinfo, markers->profile->data(),
                           static_cast<unsigned>(markers->profile->size()));
  }
  if (!markers->photoshop.empty()) {
    jpeg_write_marker(cinfo, JPEG_APP0 + 13, markers->photoshop.data(),
                      static_cast<unsigned>(markers->photoshop.size()));
  }
  for (const TextEntry* comment : markers->comments) {
    jpeg_write_marker(cinfo, JPEG_COM, reinterpret_cast<const JOCTET*>(comment->text.data()),
                      static_cast<unsigned>(comment->text.size()));
  }
  return true;
}

}  // namespace vx

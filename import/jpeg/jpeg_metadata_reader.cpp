/*
 * Gathers a JPEG's facts and metadata from what libjpeg keeps in cinfo. Saving must be requested
 * first, since libjpeg drops the contents of markers nobody asked for; once the header is read,
 * the facts come from cinfo's fields and the metadata from its marker list. The profile is joined
 * in a separate guarded step and then handed to JpegMetadata, which owns it from there.
 */
#include "import/jpeg/jpeg_metadata_reader.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/metadata/exif_block.h"
#include "core/metadata/iptc_block.h"
#include "core/metadata/jpeg_app_markers.h"
#include "core/metadata/text_entries.h"

namespace vx {

namespace {

// libjpeg allocates the joined profile with malloc, so it must go back through free, not delete.
struct FreeProfile {
  void operator()(JOCTET* p) const { std::free(p); }
};

// YCbCr, the usual storage of colour JPEGs, lands in the default and counts as Rgb, as does an
// unknown space.
ColorType JpegColorType(J_COLOR_SPACE space) {
  switch (space) {
    case JCS_GRAYSCALE:
      return ColorType::Gray;
    case JCS_CMYK:
      return ColorType::Cmyk;
    case JCS_YCCK:
      return ColorType::Ycck;
    default:
      return ColorType::Rgb;
  }
}

// The Photoshop blocks of every APP13 "Photoshop 3.0" marker, joined, as a long block is
// split over several.
Bytes PhotoshopBlock(j_decompress_ptr cinfo) {
  Bytes block;
  constexpr size_t kSignature = sizeof(kPhotoshopApp13Signature);
  for (jpeg_saved_marker_ptr m = cinfo->marker_list; m != nullptr; m = m->next) {
    // The length is tested first, as the compare would read past the data of a shorter marker.
    if (m->marker != JPEG_APP0 + 13 || m->data_length < kSignature ||
        std::memcmp(m->data, kPhotoshopApp13Signature, kSignature) != 0)
      continue;
    block.insert(block.end(), m->data + kSignature, m->data + m->data_length);
  }
  return block;
}

}  // namespace

void SaveJpegMetadataMarkers(j_decompress_ptr cinfo) {
  jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(cinfo, JPEG_APP0 + 2, 0xFFFF);
  jpeg_save_markers(cinfo, JPEG_APP0 + 13, 0xFFFF);
  jpeg_save_markers(cinfo, JPEG_COM, 0xFFFF);
}

bool GuardedReadIccProfile(j_decompress_ptr cinfo, JpegErrorManager* err, JOCTET** profile,
                           unsigned* length) {
  *profile = nullptr;
  *length = 0;
  if (setjmp(err->recovery) != 0) return false;
  // A missing or broken chain is no error: the outputs are cleared and the answer is still true.
  if (!jpeg_read_icc_profile(cinfo, profile, length)) {
    *profile = nullptr;
    *length = 0;
  }
  return true;
}

ImageFacts JpegFacts(j_decompress_ptr cinfo) {
  ImageFacts f;
  f.bitsPerChannel = cinfo->data_precision;
  f.colorType = JpegColorType(cinfo->jpeg_color_space);
  f.interlaced = cinfo->progressive_mode != 0;
  f.progressive = f.interlaced;
  return f;
}

ImageMetadata JpegMetadata(j_decompress_ptr cinfo, JOCTET* profile, unsigned length) {
  // Owned before anything below can throw, so the profile is freed on every path.
  const std::unique_ptr<JOCTET, FreeProfile> owned(profile);
  ImageMetadata m;
  if (profile != nullptr) m.iccProfile.assign(profile, profile + length);
  if (cinfo->saw_JFIF_marker) {
    m.resolution = ResolutionFromJfif({cinfo->density_unit, cinfo->X_density, cinfo->Y_density});
  }
  for (jpeg_saved_marker_ptr marker = cinfo->marker_list; marker != nullptr;
       marker = marker->next) {
    if (marker->marker == JPEG_COM) {
      m.text.push_back(
          {std::string(kCommentKeyword), CommentText(marker->data, marker->data_length)});
    }
    if (marker->marker != JPEG_APP0 + 1) continue;
    // APP1 carries EXIF and XMP alike, so a marker is tried as both; the first to yield a block
    // wins.
    if (m.exif.empty()) m.exif = ExifFromApp1(marker->data, marker->data_length);
    if (m.xmp.empty()) m.xmp = XmpFromApp1(marker->data, marker->data_length);
  }
  const Bytes photoshop = PhotoshopBlock(cinfo);
  m.iptc = IptcFromPhotoshop(photoshop.data(), photoshop.size());
  // Where JFIF and EXIF disagree, EXIF holds, as other tools read it; JFIF counts only when
  // EXIF states none.
  if (const Resolution r = ExifResolution(m.exif); r.Known()) m.resolution = r;
  return m;
}

}  // namespace vx

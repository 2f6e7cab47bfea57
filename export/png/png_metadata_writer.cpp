#include "export/png/png_metadata_writer.h"

#include <algorithm>

namespace vx {

namespace {

char kProfileName[] = "ICC profile";
char kXmpKeyword[] = "XML:com.adobe.xmp";

void SetProfile(png_structp png, png_infop info, const Bytes& profile) {
  // libpng checks the profile against the image; what it refuses it reports as an error of
  // the application, which benign errors turn into a warning that drops the chunk. They stay
  // on: turning them off again would also make the application warnings, which a write
  // struct starts with as warnings, into errors.
  png_set_benign_errors(png, 1);
  png_set_iCCP(png, info, kProfileName, PNG_COMPRESSION_TYPE_BASE, profile.data(),
               static_cast<png_uint_32>(profile.size()));
}

void SetXmp(png_structp png, png_infop info, const Bytes& zeroTerminated) {
  png_text text{};
  text.compression = PNG_ITXT_COMPRESSION_NONE;
  text.key = kXmpKeyword;
  text.text = reinterpret_cast<png_charp>(const_cast<uint8_t*>(zeroTerminated.data()));
  png_set_text(png, info, &text, 1);
}

}  // namespace

PngMetadataChunks MakePngMetadataChunks(const ImageMetadata& metadata) {
  PngMetadataChunks chunks{&metadata, {}};
  const Bytes& xmp = metadata.xmp;
  if (!xmp.empty() && std::find(xmp.begin(), xmp.end(), 0) == xmp.end()) {
    chunks.xmpText = xmp;
    chunks.xmpText.push_back(0);
  }
  return chunks;
}

void SetPngMetadata(png_structp png, png_infop info, const PngMetadataChunks& chunks) {
  const ImageMetadata& m = *chunks.metadata;
  if (m.resolution.Known()) {
    png_set_pHYs(png, info, static_cast<png_uint_32>(m.resolution.xPixelsPerMeter),
                 static_cast<png_uint_32>(m.resolution.yPixelsPerMeter), PNG_RESOLUTION_METER);
  }
  if (!m.iccProfile.empty()) SetProfile(png, info, m.iccProfile);
  if (!m.exif.empty()) {
    png_set_eXIf_1(png, info, static_cast<png_uint_32>(m.exif.size()),
                   const_cast<png_bytep>(m.exif.data()));
  }
  if (!chunks.xmpText.empty()) SetXmp(png, info, chunks.xmpText);
}

}  // namespace vx

#include "export/png/png_metadata_writer.h"

namespace vx {

namespace {

char kProfileName[] = "ICC profile";
char kXmpKeyword[] = "XML:com.adobe.xmp";

void SetProfile(png_structp png, png_infop info, const Bytes& profile) {
  // libpng checks the profile against the image; what it refuses it reports as an error of
  // the application, which benign errors turn into a warning that drops the chunk.
  png_set_benign_errors(png, 1);
  png_set_iCCP(png, info, kProfileName, PNG_COMPRESSION_TYPE_BASE, profile.data(),
               static_cast<png_uint_32>(profile.size()));
  png_set_benign_errors(png, 0);
}

void SetXmp(png_structp png, png_infop info, const Bytes& xmp) {
  png_text text{};
  text.compression = PNG_ITXT_COMPRESSION_NONE;
  text.key = kXmpKeyword;
  text.text = reinterpret_cast<png_charp>(const_cast<uint8_t*>(xmp.data()));
  text.itxt_length = xmp.size();
  png_set_text(png, info, &text, 1);
}

}  // namespace

void SetPngMetadata(png_structp png, png_infop info, const ImageMetadata& m) {
  if (m.resolution.Known()) {
    png_set_pHYs(png, info, static_cast<png_uint_32>(m.resolution.xPixelsPerMeter),
                 static_cast<png_uint_32>(m.resolution.yPixelsPerMeter), PNG_RESOLUTION_METER);
  }
  if (!m.iccProfile.empty()) SetProfile(png, info, m.iccProfile);
  if (!m.exif.empty()) {
    png_set_eXIf_1(png, info, static_cast<png_uint_32>(m.exif.size()),
                   const_cast<png_bytep>(m.exif.data()));
  }
  if (!m.xmp.empty()) SetXmp(png, info, m.xmp);
}

}  // namespace vx

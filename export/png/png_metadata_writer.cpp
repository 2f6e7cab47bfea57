#include "export/png/png_metadata_writer.h"

#include <algorithm>

#include "core/metadata/raw_profile.h"
#include "core/metadata/text_entries.h"

namespace vx {

namespace {

char kProfileName[] = "ICC profile";
char kXmpKeyword[] = "XML:com.adobe.xmp";
char kEmpty[] = "";

png_text Text(int compression, char* key, std::string& text) {
  png_text t{};
  t.compression = compression;
  t.key = key;
  t.text = text.data();
  t.lang = kEmpty;
  t.lang_key = kEmpty;
  return t;
}

void SetProfile(png_structp png, png_infop info, const Bytes& profile) {
  png_set_iCCP(png, info, kProfileName, PNG_COMPRESSION_TYPE_BASE, profile.data(),
               static_cast<png_uint_32>(profile.size()));
}

void SetColorChunks(png_structp png, png_infop info, const PngColorChunks& c) {
  if (c.gamma > 0) png_set_gAMA_fixed(png, info, c.gamma);
  if (c.hasChromaticities) {
    const auto& xy = c.chromaticities;
    png_set_cHRM_fixed(png, info, xy[0], xy[1], xy[2], xy[3], xy[4], xy[5], xy[6], xy[7]);
  }
  if (c.srgbIntent >= 0) png_set_sRGB(png, info, c.srgbIntent);
}

}  // namespace

PngMetadataChunks MakePngMetadataChunks(const ImageMetadata& metadata) {
  PngMetadataChunks chunks{&metadata, {}, {}, {}};
  const Bytes& xmp = metadata.xmp;
  if (!xmp.empty() && std::find(xmp.begin(), xmp.end(), 0) == xmp.end()) {
    chunks.xmpText = xmp;
    chunks.xmpText.push_back(0);
  }
  // Two strings an entry, reserved first so that the pointers into them stay put.
  std::vector<std::string>& s = chunks.strings;
  s.reserve(2 * metadata.text.size() + 2);
  if (!metadata.iptc.empty()) {
    s.push_back(std::string(kRawProfileKeyword) + "iptc");
    s.push_back(EncodeRawProfile("iptc", metadata.iptc));
    chunks.texts.push_back(Text(PNG_TEXT_COMPRESSION_zTXt, s[s.size() - 2].data(), s.back()));
  }
  for (const TextEntry& e : metadata.text) {
    const std::optional<std::string> key = Utf8ToLatin1(e.keyword);
    if (!key) continue;  // the exporter took only keywords PNG allows
    const std::optional<std::string> latin1 = Utf8ToLatin1(e.text);
    s.push_back(*key);
    s.push_back(latin1 ? *latin1 : e.text);
    chunks.texts.push_back(Text(latin1 ? PNG_TEXT_COMPRESSION_NONE : PNG_ITXT_COMPRESSION_NONE,
                                s[s.size() - 2].data(), s.back()));
  }
  return chunks;
}

void SetPngMetadata(png_structp png, png_infop info, const PngMetadataChunks& chunks) {
  const ImageMetadata& m = *chunks.metadata;
  // libpng checks profiles and colour chunks against the image and each other; what it
  // refuses it reports as an error of the application, which benign errors turn into a
  // warning that drops the chunk. They stay on: turning them off again would also make the
  // application warnings, which a write struct starts with as warnings, into errors.
  if (!m.iccProfile.empty() || !m.pngColor.Empty()) png_set_benign_errors(png, 1);
  if (m.resolution.Known()) {
    png_set_pHYs(png, info, static_cast<png_uint_32>(m.resolution.xPixelsPerMeter),
                 static_cast<png_uint_32>(m.resolution.yPixelsPerMeter), PNG_RESOLUTION_METER);
  }
  SetColorChunks(png, info, m.pngColor);
  if (!m.iccProfile.empty()) SetProfile(png, info, m.iccProfile);
  if (!m.exif.empty()) {
    png_set_eXIf_1(png, info, static_cast<png_uint_32>(m.exif.size()),
                   const_cast<png_bytep>(m.exif.data()));
  }
  if (!chunks.xmpText.empty()) {
    png_text xmp{};
    xmp.compression = PNG_ITXT_COMPRESSION_NONE;
    xmp.key = kXmpKeyword;
    xmp.text = reinterpret_cast<png_charp>(const_cast<uint8_t*>(chunks.xmpText.data()));
    xmp.lang = kEmpty;
    xmp.lang_key = kEmpty;
    png_set_text(png, info, &xmp, 1);
  }
  if (!chunks.texts.empty()) {
    png_set_text(png, info, chunks.texts.data(), static_cast<int>(chunks.texts.size()));
  }
}

}  // namespace vx

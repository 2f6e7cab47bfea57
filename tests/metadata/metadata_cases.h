// The metadata records the round-trip tests write and read back: a small profile with EXIF at
// 72 dpi, a 100 KB profile with EXIF, XMP and 300 x 150 dpi, and an XMP packet alone.
#pragma once

#include <string>
#include <vector>

#include "core/metadata/image_metadata.h"
#include "tests/core/metadata/exif_maker.h"
#include "tests/core/metadata/icc_maker.h"

namespace vxtest {

struct MetadataCase {
  const char* name;
  vx::ImageMetadata metadata;
};

inline vx::Bytes Text(const std::string& s) { return vx::Bytes(s.begin(), s.end()); }

inline std::vector<MetadataCase> MetadataCases() {
  vx::ImageMetadata small;
  small.iccProfile = MakeIccProfile("Small test RGB", 0);
  small.exif = MakeExif(EXIF_BYTE_ORDER_INTEL, 6, "Camera");
  small.resolution = {2835, 2835};
  vx::ImageMetadata large;
  large.iccProfile = MakeIccProfile("Large test RGB", 17000);
  large.exif = MakeExif(EXIF_BYTE_ORDER_MOTOROLA, 8, "Other");
  large.xmp = Text("<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF/></x:xmpmeta>");
  large.resolution = {11811, 5906};
  vx::ImageMetadata xmpOnly;
  xmpOnly.xmp = Text("<?xpacket begin=''?><x:xmpmeta xmlns:x='adobe:ns:meta/'/>");
  return {{"small profile, exif, 72 dpi", small},
          {"100 KB profile, exif, xmp, 300 x 150 dpi", large},
          {"xmp alone", xmpOnly}};
}

}  // namespace vxtest

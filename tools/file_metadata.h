// What a file holds beside its pixels, as the command asks an importer for it and hands it to an
// exporter. Objects of another module may answer neither metadata interface: the file then
// holds nothing the command can see, and the exporter is given nothing.
#pragma once

#include <vector>

#include "core/metadata/image_metadata.h"
#include "tools/dropped_content.h"
#include "vximgio/vximgio.h"

namespace cli {

struct FileMetadata {
  bool answered = false;  // the importer answered IZUZavezImageMetadata
  LONG bitsPerChannel = 0;
  tagVXT_COLOR_TYPE colorType = VXT_COLOR_RGB;
  bool interlaced = false;
  bool progressive = false;  // interlaced by refining scans (IZUZavezImageMetadataEx)
  LONG orientation = 1;
  LONG alphaBits = -1;       // from IZUZavezImageMetadataEx; -1 when it was not answered
  vx::ImageMetadata blocks;  // resolution, profile, EXIF, XMP, IPTC, text and PNG colour chunks
};

// The facts, the orientation and, when blocks is true, the resolution and every block.
FileMetadata AskFileMetadata(IUnknown* image, bool blocks);

// Gives every kind to the exporter, so that an empty one clears what an earlier file left; a
// kind the format cannot hold is left out, and each kind held but left out goes into refused
// with the exporter's answer (E_NOTIMPL: the format holds none of it; E_INVALIDARG: too large
// or not valid there; E_NOINTERFACE when the exporter takes no metadata). False when the
// exporter does not take metadata.
bool GiveFileMetadata(IUnknown* exporter, const vx::ImageMetadata& metadata,
                      std::vector<MetadataRefusal>* refused = nullptr);

// The metadata to write for a file: none with strip; with autoOriented, the EXIF block says
// orientation 1, since the pixels have been turned (changed in place, the rest of the block as
// it was); with toSrgb, no profile and no PNG colour chunks, since the pixels are sRGB now.
vx::ImageMetadata MetadataToWrite(const FileMetadata& read, bool strip, bool autoOriented,
                                  bool toSrgb = false);

// Asks the importer, before Import, to convert CMYK samples through the file's own profile;
// true when it will.
bool AskCmykThroughProfile(IUnknown* image);

// The frames or pages a file holds, as its importer counts them; one frame when it answers no
// frames interface (or no kind: then they are frames).
struct FrameCount {
  LONG count = 1;
  bool pages = false;
};
FrameCount AskFrameCount(IUnknown* image);

}  // namespace cli

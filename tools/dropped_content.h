// What a conversion leaves out of a file: a short list of named kinds, each with why, said in
// one line ("16-bit samples (written as 8-bit); EXIF (...)") and in JSON as a list. A kind is
// any key and name, so that a new kind of content needs no change here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "comrt/base.h"
#include "core/metadata/image_metadata.h"

namespace cli {

struct DroppedKind {
  std::string key;     // for JSON: "depth", "frames", "alpha", "icc", "exif", "xmp", "resolution"
  std::string name;    // for people: "16-bit samples", "EXIF"
  std::string detail;  // why, or what was kept instead
};

class DroppedContent {
 public:
  void Add(DroppedKind kind) { kinds_.push_back(std::move(kind)); }
  bool Empty() const { return kinds_.empty(); }
  const std::vector<DroppedKind>& Kinds() const { return kinds_; }
  void Clear() { kinds_.clear(); }

  // "16-bit samples (written as 8-bit); EXIF (...)"; empty when nothing was dropped.
  std::string Text() const;
  // [{"kind":"depth","detail":"written as 8-bit"},...]
  std::string Json() const;

 private:
  std::vector<DroppedKind> kinds_;
};

// Samples deeper than the buffer's 8 bits, as the importer's facts state them.
void NoteDepth(LONG bitsPerChannel, DroppedContent& dropped);

// The frames or pages after the first.
void NoteFrames(LONG frameCount, DroppedContent& dropped);
// The same for a document's pages: "first of 3 pages written".
void NotePages(LONG pageCount, DroppedContent& dropped);

// Transparency the output cannot keep: only when some pixel is not opaque.
void NoteAlpha(const uint8_t* pixels, uint64_t pixelCount, DroppedContent& dropped);

// How one kind of metadata fared with the exporter: kept, refused (E_NOTIMPL: the format holds
// none of it; E_INVALIDARG: too large for it), or the exporter takes no metadata at all.
struct MetadataRefusal {
  std::string key;
  std::string name;
  size_t bytes = 0;  // of the block; 0 for the resolution
  HRESULT hr = S_OK;
};

// The metadata kinds refused, each named with the output format's display name ("JPEG
// Files"); orientation (not 1) goes with a dropped EXIF block
// unless the pixels were turned to it.
void NoteMetadata(const std::vector<MetadataRefusal>& refused, const std::string& format,
                  LONG orientation, bool autoOriented, DroppedContent& dropped);

}  // namespace cli

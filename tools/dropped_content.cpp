/*
 * Collects what a conversion loses and renders it as text or JSON. Each Note function tests one
 * kind of loss and adds an entry when it applies, so an empty list means nothing was noted. Both
 * renderers keep the order of the calls and merge no duplicates; Text shows the name and Json the
 * key.
 */
#include "tools/dropped_content.h"

#include "tools/text_escape.h"

namespace cli {

std::string DroppedContent::Text() const {
  std::string text;
  for (const DroppedKind& k : kinds_) {
    if (!text.empty()) text += "; ";
    text += k.name;
    if (!k.detail.empty()) text += " (" + k.detail + ")";
  }
  return text;
}

std::string DroppedContent::Json() const {
  std::string json = "[";
  for (const DroppedKind& k : kinds_) {
    // The opening bracket alone has size 1, so a longer string already holds an entry and needs a
    // comma; an empty list gives "[]".
    if (json.size() > 1) json += ",";
    json += "{\"kind\":" + JsonString(k.key) + ",\"detail\":" + JsonString(k.detail) + "}";
  }
  return json + "]";
}

void NoteDepth(LONG bitsPerChannel, DroppedContent& dropped) {
  if (bitsPerChannel <= 8) return;
  dropped.Add({"depth", std::to_string(bitsPerChannel) + "-bit samples", "written as 8-bit"});
}

void NoteFrames(LONG frameCount, DroppedContent& dropped) {
  if (frameCount <= 1) return;
  // With 5 frames this says "frames 2 to 5"; with 2 the range would be a single frame, hence the
  // separate wording.
  const std::string later =
      frameCount == 2 ? "the second frame" : "frames 2 to " + std::to_string(frameCount);
  dropped.Add({"frames", later, "first of " + std::to_string(frameCount) + " frames written"});
}

void NotePages(LONG pageCount, DroppedContent& dropped) {
  if (pageCount <= 1) return;
  const std::string later =
      pageCount == 2 ? "the second page" : "pages 2 to " + std::to_string(pageCount);
  dropped.Add({"pages", later, "first of " + std::to_string(pageCount) + " pages written"});
}

void NoteAlpha(const uint8_t* pixels, uint64_t pixelCount, DroppedContent& dropped) {
  for (uint64_t i = 0; i < pixelCount; ++i) {
    // Alpha is the fourth byte of each pixel. The first one below 255 settles the matter, so at
    // most one entry is added, while an opaque picture is scanned to its end.
    if (pixels[i * 4 + 3] != 255) {
      dropped.Add({"alpha", "transparency", "the output keeps no alpha; written opaque"});
      return;
    }
  }
}

namespace {

std::string WhyRefused(const MetadataRefusal& r, const std::string& format) {
  // The icc and text cases must come before the general E_INVALIDARG one, which would otherwise
  // blame their size alone. Other codes end as "hold none".
  if (r.hr == E_INVALIDARG && r.key == "icc")
    return std::to_string(r.bytes) + " bytes, more than " + format +
           " hold or a profile their readers refuse";
  if (r.hr == E_INVALIDARG && r.key == "text") return "not valid in " + format;
  if (r.hr == E_INVALIDARG)
    return std::to_string(r.bytes) + " bytes, more than " + format + " hold";
  return format + " hold none";
}

}  // namespace

void NoteMetadata(const std::vector<MetadataRefusal>& refused, const std::string& format,
                  LONG orientation, bool autoOriented, DroppedContent& dropped) {
  for (const MetadataRefusal& r : refused) {
    std::string detail = WhyRefused(r, format);
    // Dropping EXIF also loses an orientation that was not applied to the pixels, so a value such
    // as 6 is added to the detail.
    if (r.key == "exif" && orientation != 1 && !autoOriented)
      detail += "; orientation " + std::to_string(orientation) + " with it";
    dropped.Add({r.key, r.name, detail});
  }
}

}  // namespace cli

// The metadata blocks a file can carry, on arbitrary bytes: an even first byte picks an EXIF
// block (read, orientation and resolution, orientation rewritten in place), an odd one a colour
// profile (checked, described, a transform built), a raw-profile text, a Photoshop block with
// IPTC, or a JPEG comment; the rest is the block. What is written must read back as it was written.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/metadata/color_transform.h"
#include "core/metadata/exif_block.h"
#include "core/metadata/icc_profile.h"
#include "core/metadata/iptc_block.h"
#include "core/metadata/jpeg_app_markers.h"
#include "core/metadata/raw_profile.h"
#include "core/metadata/text_entries.h"

namespace {

void Exif(uint8_t selector, const vx::Bytes& block) {
  const int32_t orientation = vx::ExifOrientation(block);
  if (orientation < 1 || orientation > 8) std::abort();
  const int32_t wanted = 1 + selector / 2 % 8;
  const vx::Bytes rewritten = vx::ExifWithOrientation(block, wanted);
  // In place: the same size, and a block that stated an orientation states the new one.
  if (rewritten.size() != block.size()) std::abort();
  if (orientation != 1 && vx::ExifOrientation(rewritten) != wanted) std::abort();
  if (vx::ExifBlockReadable(block) != vx::ExifBlockReadable(rewritten)) std::abort();
  const vx::Resolution r = vx::ExifResolution(block);
  if (r.Known() != (r.xPixelsPerMeter != 0 || r.yPixelsPerMeter != 0)) std::abort();
  (void)vx::ExifFromApp1(vx::ExifApp1(block).data(), vx::ExifApp1(block).size());
}

void Profile(const vx::Bytes& block) {
  if (vx::IccProfileReadable(block)) (void)vx::IccProfileDescription(block);
  if (vx::IccProfileUsable(block) && !vx::IccProfileReadable(block)) std::abort();
  uint8_t pixels[16] = {0, 64, 128, 255, 10, 20, 30, 40, 255, 255, 255, 0, 1, 2, 3, 4};
  for (vx::PixelLayout layout : {vx::PixelLayout::InvertedCmyk, vx::PixelLayout::Bgra}) {
    if (const auto t = vx::ColorTransform::ToSrgb(block, layout)) t->Convert(pixels, 4);
  }
}

void RawProfile(const vx::Bytes& block) {
  const std::string_view text(reinterpret_cast<const char*>(block.data()), block.size());
  (void)vx::DecodeRawProfile(text);
  const std::string encoded = vx::EncodeRawProfile("iptc", block);
  if (encoded.size() != vx::RawProfileTextSize("iptc", block.size())) std::abort();
  const auto back = vx::DecodeRawProfile(encoded);
  if (block.empty() ? back.has_value() : (!back || *back != block)) std::abort();
}

void Iptc(const vx::Bytes& block) {
  const vx::Bytes iptc = vx::IptcFromPhotoshop(block.data(), block.size());
  (void)vx::IptcReadable(iptc);
  (void)vx::IptcReadable(block);
  const vx::Bytes app13 = vx::PhotoshopApp13(block);
  if (block.empty() || block.size() > vx::kIptcInApp13Max) {
    if (!app13.empty()) std::abort();
    return;
  }
  constexpr size_t kSignature = sizeof(vx::kPhotoshopApp13Signature);
  if (app13.size() > vx::kJpegMarkerDataMax ||
      vx::IptcFromPhotoshop(app13.data() + kSignature, app13.size() - kSignature) != block)
    std::abort();
}

void Comment(const vx::Bytes& block) {
  const std::string text = vx::CommentText(block.data(), block.size());
  if (!vx::ValidUtf8(text)) std::abort();
  const auto latin1 = vx::Utf8ToLatin1(text);
  if (latin1 && vx::Latin1ToUtf8(*latin1) != text) std::abort();
  if (latin1) (void)vx::PngKeywordValid(*latin1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const vx::Bytes block(data + 1, data + size);
  if (data[0] % 2 == 0) {
    Exif(data[0], block);
    return 0;
  }
  switch (data[0] / 2 % 4) {
    case 0:
      Profile(block);
      break;
    case 1:
      RawProfile(block);
      break;
    case 2:
      Iptc(block);
      break;
    default:
      Comment(block);
      break;
  }
  return 0;
}

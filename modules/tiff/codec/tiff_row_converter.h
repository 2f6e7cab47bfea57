// TiffRowConverter: turns runs of a page's decoded samples into image-buffer pixels (blue,
// green, red, alpha). Samples of 1, 2 and 4 bits are scaled to 8 (palette indices are not),
// 16-bit samples are rounded, (v * 255 + 32767) / 65535, floating-point samples from 0..1 are
// rounded and limited; then grey is inverted where 0 is white, palette indices looked up, CMYK
// turned into RGB as (255 - c) * (255 - k) / 255 (at 16 bits for 16-bit samples), and premultiplied
// alpha divided out.
#pragma once

#include <cstdint>
#include <vector>

#include "tiff/codec/tiff_layout.h"

namespace vx {

class TiffRowConverter {
 public:
  // The layout must stay alive and unchanged while the converter is used.
  explicit TiffRowConverter(const TiffLayout& layout);

  // count pixels from contiguous samples (a run that starts on a byte) into out.
  void Convert(const uint8_t* samples, uint32_t count, uint8_t* out);
  // count pixels whose samples lie in separate planes: planes[i] holds the run of sample i,
  // for each of the layout's used samples.
  void ConvertPlanes(const uint8_t* const* planes, uint32_t count, uint8_t* out);

 private:
  // Unpacks count samples of the layout's depth from src into dst, every stride bytes.
  void Unpack(const uint8_t* src, uint32_t count, uint8_t* dst, uint32_t stride, bool scale) const;
  // From 8-bit samples, stride per pixel, to pixels.
  void Compose(const uint8_t* samples, uint32_t stride, uint32_t count, uint8_t* out) const;
  // Whether the samples are composed at 16 bits (CMYK) rather than reduced first.
  bool Wide() const;
  // From the 16-bit samples in wide_, stride per pixel, to pixels.
  void ComposeWide(uint32_t stride, uint32_t count, uint8_t* out) const;

  const TiffLayout& layout_;
  std::vector<uint8_t> scratch_;
  std::vector<uint16_t> wide_;
};

}  // namespace vx

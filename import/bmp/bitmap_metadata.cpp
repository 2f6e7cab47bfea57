#include "import/bmp/bitmap_metadata.h"

namespace vx {

namespace {

constexpr uint32_t kEmbeddedProfile = 0x4D424544;  // "MBED"
constexpr size_t kColorSpaceAt = 56;
constexpr size_t kProfileDataAt = 112;
constexpr size_t kProfileSizeAt = 116;

}  // namespace

ImageFacts BitmapFacts(const BitmapInfoHeader& h) {
  ImageFacts f;
  if (h.biBitCount <= 8) {
    f.colorType = ColorType::Palette;
    f.bitsPerChannel = h.biBitCount;
    // A larger table than the indices reach holds no more usable entries.
    const uint32_t indexable = 1u << h.biBitCount;
    f.paletteEntries =
        static_cast<int32_t>(h.biClrUsed != 0 && h.biClrUsed < indexable ? h.biClrUsed : indexable);
  } else if (h.biBitCount == 16) {
    f.bitsPerChannel = 5;
  } else if (h.biBitCount == 32) {
    f.colorType = ColorType::Rgba;  // as the alpha depth says
  }
  return f;
}

Resolution BitmapResolution(const BitmapInfoHeader& h) {
  if (h.biXPelsPerMeter <= 0 || h.biYPelsPerMeter <= 0) return {};
  return {h.biXPelsPerMeter, h.biYPelsPerMeter};
}

std::optional<FileSpan> BitmapEmbeddedProfile(const uint8_t* header, size_t headerBytes,
                                              int64_t fileSize) {
  if (headerBytes < kBitmapV5HeaderSize || LoadLe32(header) < kBitmapV5HeaderSize) return {};
  if (LoadLe32(header + kColorSpaceAt) != kEmbeddedProfile) return {};
  // The offset counts from the start of the information header.
  const int64_t offset = kBitmapFileHeaderSize + int64_t{LoadLe32(header + kProfileDataAt)};
  const uint32_t size = LoadLe32(header + kProfileSizeAt);
  if (size == 0 || offset + int64_t{size} > fileSize) return {};
  return FileSpan{offset, size};
}

}  // namespace vx

// BitmapDecoder: the head of a BMP import chain. Each Read takes one padded file row from the
// stream beneath and delivers it as width 32-bit B, G, R, A pixels.
#pragma once

#include <cstdint>
#include <memory>

#include "core/formats/bmp_format.h"
#include "core/streams.h"

namespace vx {

class BitmapDecoder : public InputFilter {
 public:
  // Copies the header and, for 1, 4 and 8 bits, the palette (paletteCount 4-byte entries;
  // null for a paletted depth throws ERR_BAD_ARGUMENT). masks is non-null only for
  // BI_BITFIELDS files of 16 or 32 bits. On failure the header copy is cleared and the
  // error thrown again.
  void Initialize(const BitmapInfoHeader& header, const uint8_t* palette, uint32_t paletteCount,
                  const BitmapMasks* masks = nullptr);

  // Decodes exactly one row: length must be width x 4. Returns length.
  int32_t Read(uint8_t* buffer, int32_t length) override;

  const BitmapInfoHeader& header() const { return header_; }
  int32_t stride() const { return stride_; }

 private:
  // Converts one file row (rowBuffer_, or the output itself for 32 bits) into out.
  using RowConverter = void (*)(const BitmapDecoder& self, const uint8_t* row, uint8_t* out);

  void SetUp(const uint8_t* palette, uint32_t paletteCount, const BitmapMasks* masks);
  void SetUpMasks(const BitmapMasks& masks);
  static RowConverter ChooseConverter(uint16_t bits, bool masked, bool identity);

  static void Convert1(const BitmapDecoder& self, const uint8_t* row, uint8_t* out);
  static void Convert4(const BitmapDecoder& self, const uint8_t* row, uint8_t* out);
  static void Convert8(const BitmapDecoder& self, const uint8_t* row, uint8_t* out);
  static void Convert555(const BitmapDecoder& self, const uint8_t* row, uint8_t* out);
  static void ConvertMasked16(const BitmapDecoder& self, const uint8_t* row, uint8_t* out);
  static void Convert24(const BitmapDecoder& self, const uint8_t* row, uint8_t* out);
  static void ConvertMasked32(const BitmapDecoder& self, const uint8_t* row, uint8_t* out);

  // One BI_BITFIELDS channel: (v >> shift) & field, then scaled to 8 bits.
  struct Channel {
    uint32_t shift = 0;
    uint32_t field = 0;   // mask >> shift
    int32_t up = 0;       // left shift to 8 bits (negative: right shift)
    bool scaled = false;  // alpha: v x 255 / field, rounded
    uint32_t Extract(uint32_t v) const;
  };

  BitmapInfoHeader header_{};
  int32_t stride_ = 0;
  std::unique_ptr<uint8_t[]> rowBuffer_;
  // Palette as little-endian B, G, R, 255 words; indices beyond the file's count are black.
  uint32_t palette_[256] = {};
  Channel channels_[4];  // blue, green, red, alpha
  enum class AlphaSource { Opaque, FourthByte, Mask } alphaSource_ = AlphaSource::Opaque;
  RowConverter convert_ = nullptr;
};

}  // namespace vx

// WebpDecoder: reads a WebP file (lossy, lossless, with or without alpha, still or animated)
// through libwebp and its demuxer, and decodes its picture into the image buffer: 32-bit blue,
// green, red, alpha pixels, rows bottom-up. An animation gives its first frame on a transparent
// canvas, as libwebp's own animation decoder shows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx {

class WebpDecoder {
 public:
  // Reads the file whole and parses its container, so that the size and alpha are known before
  // any pixel memory exists. Throws ERR_OPEN (cannot be opened), ERR_READ (cannot be read),
  // ERR_BAD_FORMAT (not a WebP file, or a damaged container) or ERR_UNSUPPORTED (a canvas
  // whose buffer would not fit the image buffer's sizes).
  void Open(const char16_t* fileName);

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  // 8 when some pixel may be less than opaque (the frame has alpha, or leaves canvas bare).
  int32_t alphaDepth() const { return alphaDepth_; }

  // Decodes into pixels, which holds width x height x 4 bytes. Throws ERR_BAD_ARGUMENT for a
  // smaller buffer, ERR_READ for a damaged bitstream and ERR_NO_MEMORY.
  void DecodeInto(uint8_t* pixels, size_t size) const;

 private:
  // Where the first frame sits on the canvas (rows counted from the top) and its bitstream.
  struct Frame {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    size_t offset = 0;  // of its bitstream in bytes_
    size_t size = 0;
  };

  void Parse();
  bool CoversCanvas() const;

  std::vector<uint8_t> bytes_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t alphaDepth_ = 0;
  Frame frame_;
};

}  // namespace vx

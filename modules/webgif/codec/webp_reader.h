// WebpReader: reads a WebP file (lossy, lossless, with or without alpha, still or animated)
// through libwebp and its demuxer, and decodes its picture into the image buffer. An animation
// gives its first frame on a transparent canvas, as libwebp's own animation decoder shows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "import/image_reader.h"
#include "platform/file_access.h"

struct WebPDecoderConfig;

namespace vx {

class WebpReader : public ImageReader {
 public:
  // The profile, EXIF block and XMP packet of its chunks, and 8 bits per channel.
  static constexpr bool kStatesMetadata = true;

  // Reads the file whole and parses its container, so that the size and alpha are known before
  // any pixel memory exists; the file stays open until the reader goes, as the other readers
  // hold theirs. Throws ERR_OPEN (cannot be opened),
  // ERR_READ (cannot be read), ERR_BAD_FORMAT (not a WebP file, or a damaged container) or
  // ERR_UNSUPPORTED (a canvas whose buffer would not fit the image buffer's sizes). The alpha
  // depth is 8 when some pixel may be less than opaque: the frame has alpha, or leaves part of
  // the canvas bare.
  void Open(const char16_t* fileName) override;

  // The frames of an animation, 1 for a still picture, as the container lists them.
  int32_t FrameCount() const { return frames_; }

  // Throws ERR_READ for a damaged or cut bitstream (noted as damage from the first row the
  // decoder did not deliver), at once for a lossy bitstream too short to fill its frame (noted
  // at Open), and on a second call, as the other readers refuse one, and
  // ERR_NO_MEMORY. A lossless frame whose header says it uses no alpha reads opaque, as libwebp's
  // own tools show it.
  void ReadImage(uint8_t* pixels) override;

  // libwebp's scaled decode gives any size, so a frame that covers the canvas is delivered at
  // the size asked for (never above the stored size); a smaller frame keeps the stored size.
  void ScaleTo(int32_t width, int32_t height) override;

 private:
  // Where the first frame sits on the canvas (rows counted from the top) and its bitstream.
  struct Frame {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    size_t offset = 0;  // of its bitstream in bytes_
    size_t size = 0;
    bool alpha = false;     // the bitstream says it uses alpha
    bool lossless = false;  // VP8L
    bool Covers(int32_t canvasWidth, int32_t canvasHeight) const {
      return x == 0 && y == 0 && width == canvasWidth && height == canvasHeight;
    }
  };

  void Parse();
  // Decodes the frame into its rectangle of the buffer; notes how far a failed decode got.
  void DecodeFrame(uint8_t* pixels);
  void PrepareOutput(WebPDecoderConfig& config, uint8_t* pixels) const;
  void MakeFrameOpaque(uint8_t* pixels) const;
  bool Scaled() const;  // delivered at another size than the stored one

  std::unique_ptr<BufferedFile> file_;
  std::vector<uint8_t> bytes_;
  Frame frame_;
  int32_t frames_ = 1;
  bool read_ = false;
  bool cannotFill_ = false;
};

}  // namespace vx

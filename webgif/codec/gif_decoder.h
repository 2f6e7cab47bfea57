// GifDecoder: reads the first frame of a GIF file through giflib and composites it onto the
// logical screen as a transparent canvas, in the image buffer's layout (32-bit blue, green,
// red, alpha pixels, rows bottom-up). The frame's local colour table wins over the global
// one; interlaced rows are put in their places; the transparency index of the frame's graphic
// control extension gives alpha 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/file_access.h"

struct GifFileType;

namespace vx {

class GifDecoder {
 public:
  GifDecoder() = default;
  GifDecoder(const GifDecoder&) = delete;
  GifDecoder& operator=(const GifDecoder&) = delete;
  ~GifDecoder();

  // Opens the file and reads up to the first frame's pixels, keeping the file open for
  // DecodeInto. Throws ERR_OPEN, ERR_NO_MEMORY, ERR_BAD_FORMAT (not a GIF, damaged records,
  // no frame, or a frame that leaves the screen) or ERR_UNSUPPORTED (no colour table at all).
  void Open(const char16_t* fileName);

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  // 8 when the frame has a transparency index or leaves part of the screen bare, else 0.
  int32_t alphaDepth() const { return alphaDepth_; }

  // Decodes the frame into pixels, which holds width x height x 4 bytes. Throws
  // ERR_BAD_ARGUMENT for a smaller buffer, and ERR_READ when the LZW stream is damaged or cut
  // (the rows before the damage stay written) and on a second call.
  void DecodeInto(uint8_t* pixels, size_t size);

  // Releases giflib's state and the file.
  void Close();

 private:
  // Reads records up to the first image descriptor; the graphic control extension before it
  // gives the transparency index.
  void ReadToFirstFrame();
  void SkipExtension(int code, const uint8_t* block);
  void CheckFrame() const;
  // The frame's colour table as 256 pixels in the buffer's byte order.
  void BuildPalette();
  // Transparent black wherever the frame does not reach; the frame's rows fill the rest.
  void ClearAroundFrame(uint8_t* pixels) const;
  void DecodeRows(uint8_t* pixels);

  std::unique_ptr<BufferedFile> file_;
  GifFileType* gif_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t alphaDepth_ = 0;
  int transparentIndex_ = -1;
  bool decoded_ = false;
  uint32_t palette_[256] = {};
};

}  // namespace vx

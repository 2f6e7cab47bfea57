// GifReader: reads the first frame of a GIF file through giflib and composites it onto the
// logical screen as a transparent canvas, in the image buffer's layout; a frame that reaches
// past the screen (or a screen of 0 x 0) widens the canvas to the frame's extent, as Pillow and
// ImageMagick read it. The frame's local
// colour table wins over the global one; interlaced rows are put in their places; the
// transparency index of the frame's graphic control extension gives alpha 0, its colour kept.
#pragma once

#include <cstdint>
#include <memory>

#include "import/image_reader.h"
#include "platform/file_access.h"

struct GifFileType;

namespace vx {

class GifReader : public ImageReader {
 public:
  GifReader() = default;
  ~GifReader() override;

  // Opens the file and reads up to the first frame's pixels, keeping the file open for
  // ReadImage. Throws ERR_OPEN, ERR_NO_MEMORY, ERR_BAD_FORMAT (not a GIF, damaged records, no
  // frame) or ERR_UNSUPPORTED (no colour table at all). Less data left than the canvas's pixels
  // could come from is noted as cut from the top, and ReadImage refused. The alpha depth is
  // 8 when the frame has a transparency index or leaves part of the canvas bare.
  void Open(const char16_t* fileName) override;

  // Throws ERR_READ when the LZW stream is damaged or cut (the rows before the damage stay
  // written, and the damage is noted from the first row not delivered) and on a second call:
  // the frame's data is read once.
  void ReadImage(uint8_t* pixels) override;

  // The image descriptors in the file, found by walking its blocks without decoding any (once;
  // the decoder's place in the file is kept). A damaged or cut file counts those before the
  // damage; the first frame, which Open read, always counts. Throws ERR_READ when the file
  // cannot be read.
  int32_t FrameCount();

  // Releases giflib's state and the file.
  void Close();

 private:
  // Reads records up to the first image descriptor; the graphic control extension before it
  // gives the transparency index.
  void ReadToFirstFrame();
  void SkipExtension(int code, const uint8_t* block);
  void CheckFrame() const;
  // Each LZW code takes two bits at least and gives at most 4096 pixels, so the bytes left in
  // the file bound the pixels the frame can get; a canvas larger than that (a frame of a few
  // pixels on a screen of millions) is no more the file's than a frame that large would be.
  void CheckDataCanFill(int64_t canvasPixels);
  // The first row of the canvas that line (in the order the frame delivers them) and those
  // after it do not reach.
  int32_t FirstRowNotDelivered(int32_t line) const;
  // The frame's colour table as 256 pixels: blue, green, red, alpha, as the buffer holds them.
  void BuildPalette();
  // Transparent black wherever the frame does not reach; the frame's rows fill the rest.
  void ClearAroundFrame(uint8_t* pixels) const;
  void DecodeRows(uint8_t* pixels);

  std::unique_ptr<BufferedFile> file_;
  GifFileType* gif_ = nullptr;
  int transparentIndex_ = -1;
  bool decoded_ = false;
  bool cannotFill_ = false;
  int32_t frames_ = 0;  // 0 until counted
  uint8_t palette_[256][4] = {};
};

}  // namespace vx

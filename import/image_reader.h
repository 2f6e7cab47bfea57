// What the format readers share. A reader opens a file and reads and checks its header (Open),
// then fills the caller's buffer of 32-bit pixels, bottom row first (ReadImage). Every failure
// throws an Errors value. Readers need no component runtime; the importer objects are built on
// them and turn a failure into E_FAIL.
#pragma once

#include <cstdint>

#include "core/streams.h"

namespace vx {

class ImageReader {
 public:
  ImageReader() = default;
  ImageReader(const ImageReader&) = delete;
  ImageReader& operator=(const ImageReader&) = delete;
  virtual ~ImageReader() = default;

  // Opens fileName, reads and checks the header, and learns the picture's size.
  virtual void Open(const char16_t* fileName) = 0;
  // Fills width x height x 4 bytes at pixels; the caller has checked the buffer's size.
  virtual void ReadImage(uint8_t* pixels) = 0;

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  // Alpha bits per pixel that the file carries; 0 when it has none.
  int32_t alphaDeep() const { return alphaDeep_; }

 protected:
  void SetPicture(int32_t width, int32_t height, int32_t alphaDeep) {
    width_ = width;
    height_ = height;
    alphaDeep_ = alphaDeep;
  }

  // Start of buffer row r (0 = bottom row).
  uint8_t* RowAt(uint8_t* pixels, int32_t r) const {
    return pixels + static_cast<size_t>(r) * static_cast<size_t>(width_) * 4;
  }
  // Reads height rows through the chain's head: file row i goes to buffer row i when the file
  // is stored bottom-up, to row height-1-i when top-down. A short row throws ERR_READ.
  void ReadRowsThroughHead(uint8_t* pixels, bool topDown);

  InputChain chain_;

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t alphaDeep_ = 0;
};

}  // namespace vx

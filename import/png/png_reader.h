// PNG reading: PngReader opens the file through a PngDecoder at the top of its chain and reads
// every pass of rows into the caller's bottom-up buffer.
#pragma once

#include "core/formats/png_format.h"
#include "import/image_reader.h"

namespace vx {

class PngDecoder;

class PngReader : public ImageReader {
 public:
  static constexpr bool kStatesMetadata = true;

  void Open(const char16_t* fileName) override;
  // The decoder reads the file once; a second read is refused instead of reading past it.
  void ReadImage(uint8_t* pixels) override;

  const PngImageParams& params() const { return params_; }

 private:
  PngImageParams params_;
  bool imported_ = false;
  PngDecoder* decoder_ = nullptr;  // in the chain, which owns it
};

}  // namespace vx

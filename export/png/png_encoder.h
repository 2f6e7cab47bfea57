// PngEncoder: an owning writing stream that creates a PNG file itself and hands each Write one
// row of 32-bit blue, green, red, alpha pixels to libpng.
#pragma once

#include <png.h>

#include <cstdio>

#include "core/formats/png_format.h"
#include "core/metadata/image_metadata.h"
#include "core/streams.h"

namespace vx {

class PngEncoder : public OutputStream {
 public:
  PngEncoder() = default;
  ~PngEncoder() override;

  // Creates or truncates fileName and the library structures. Throws ERR_OPEN, ERR_NO_MEMORY.
  void Initialize(const char16_t* fileName);

  // Writes the signature, the header for params and the chunks of metadata (none when null),
  // and stores the pass count (1, or 7 when the interlace type is 1) in params. Throws
  // ERR_WRITE when libpng refuses the header.
  void StartWrite(PngImageParams& params, const ImageMetadata* metadata = nullptr);

  // One row of the current pass; length must be width x 4.
  int32_t Write(const uint8_t* buffer, int32_t length) override;

  // Writes the end of the file and closes it, throwing ERR_WRITE when either fails.
  void Finish() override;

  // Finishes what it can and closes the file, reporting nothing.
  void Close() override;

 private:
  // End chunk, structures, file; false when any step failed.
  bool Release();

  FILE* file_ = nullptr;
  png_structp pngStruct_ = nullptr;
  png_infop infoStruct_ = nullptr;
  // Set once libpng has reported an error: its state is then undefined, so nothing more is
  // written through it.
  bool failed_ = false;
};

}  // namespace vx

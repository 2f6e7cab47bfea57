// PngEncoder: an owning writing stream that creates a PNG file itself and hands each Write one
// row of 32-bit blue, green, red, alpha pixels to libpng.
#pragma once

#include <png.h>

#include <cstdio>

#include "core/formats/png_format.h"
#include "core/metadata/image_metadata.h"
#include "core/streams.h"

namespace vx {

// How StartWrite's rows arrive, beyond the header's colour type and bit depth. The defaults
// are the RGBA file of blue, green, red, alpha rows with libpng's own filter choice.
struct PngRowFormat {
  bool bgr = true;      // rows in blue, green, red(, alpha) order; else as the file stores them
  int32_t filters = 0;  // a PNG_FILTER_ mask for png_set_filter; 0: libpng's choice
  const uint8_t* paletteRgb = nullptr;  // paletteSize entries of red, green, blue
  int32_t paletteSize = 0;
  const uint8_t* paletteAlpha = nullptr;  // alphaCount entries for the transparency chunk
  int32_t alphaCount = 0;
};

class PngEncoder : public OutputStream {
 public:
  PngEncoder() = default;
  ~PngEncoder() override;

  // Creates or truncates fileName and the library structures. Throws ERR_OPEN, ERR_NO_MEMORY.
  void Initialize(const char16_t* fileName);

  // Writes the signature, the header for params and the chunks of metadata (none when null),
  // and stores the pass count (1, or 7 when the interlace type is 1) in params. format (the
  // defaults when null) says how the rows arrive; a palette file takes one index per byte
  // whatever its bit depth. Throws ERR_WRITE when libpng refuses the header.
  void StartWrite(PngImageParams& params, const ImageMetadata* metadata = nullptr,
                  const PngRowFormat* format = nullptr);

  // One row of the current pass; length must be the row's size as StartWrite set it up
  // (width x 4 for the defaults).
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
  size_t rowBytes_ = 0;  // what each Write takes
  // Set once libpng has reported an error: its state is then undefined, so nothing more is
  // written through it.
  bool failed_ = false;
};

}  // namespace vx

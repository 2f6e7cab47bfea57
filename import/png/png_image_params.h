// The PNG image description shared by the reader and the writer, and the libpng handlers both
// install: errors jump back to the armed recovery point, warnings are dropped.
#pragma once

#include <png.h>

#include <cstdint>

namespace vx {

// Header values of a PNG file plus the pass count and the writer's deflate level.
struct PngImageParams {
  int32_t width = 0;
  int32_t height = 0;
  int32_t colorType = 0;
  int32_t bitDepth = 0;
  int32_t interlaceType = 0;
  int32_t compressionType = 0;
  int32_t filterType = 0;
  int32_t passes = 0;
  int32_t compressionLevel = 0;
};

// libpng error handler: ignores the message and longjmps to png_jmpbuf with 1.
[[noreturn]] void PngErrorHandler(png_structp png, png_const_charp message);
// libpng warning handler: does nothing, so warnings never stop a read or write.
void PngWarningHandler(png_structp png, png_const_charp message);

}  // namespace vx

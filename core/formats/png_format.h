// The PNG image description shared by the PNG reader and writer, and the libpng handlers both
// install: errors jump back to the armed recovery point, warnings are dropped.
#pragma once

#include <png.h>

#include <cstdint>

namespace vx {

// Header values of a PNG file plus the pass count and the writer's deflate level. The reader
// fills all but the level; the writer takes the header values and sets the pass count.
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
[[noreturn]] inline void PngErrorHandler(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// libpng warning handler: does nothing, so warnings never stop a read or write.
inline void PngWarningHandler(png_structp, png_const_charp) {}

}  // namespace vx

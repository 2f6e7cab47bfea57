/*
 * Turns libpng errors into a longjmp and swallows its warnings.
 */
#include "import/png/png_image_params.h"

namespace vx {

void PngErrorHandler(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void PngWarningHandler(png_structp, png_const_charp) {}

}  // namespace vx

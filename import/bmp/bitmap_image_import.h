// BMP import: the importer object over a BitmapReader, and its creator.
#pragma once

#include "import/bmp/bitmap_reader.h"
#include "import/image_import.h"

namespace vx {

class BitmapImageImport : public FormatImageImport<BitmapReader> {};

using BitmapImageImportCreator = ImageImportCreator<BitmapImageImport>;

}  // namespace vx

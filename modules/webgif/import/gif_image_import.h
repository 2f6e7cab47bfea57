// GIF import: the importer object over a GifReader, which holds the file open from Create
// until the object goes, and its creator.
#pragma once

#include "import/image_import.h"
#include "webgif/codec/gif_reader.h"

namespace vx {

class GifImageImport : public FormatImageImport<GifReader> {};

using GifImageImportCreator = ImageImportCreator<GifImageImport>;

}  // namespace vx

// PNG import: the importer object over a PngReader, and its creator.
#pragma once

#include "import/image_import.h"
#include "import/png/png_reader.h"

namespace vx {

class PngImageImport : public FormatImageImport<PngReader> {};

using PngImageImportCreator = ImageImportCreator<PngImageImport>;

}  // namespace vx

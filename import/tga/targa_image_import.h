// Targa import: the importer object over a TargaReader, and its creator.
#pragma once

#include "import/image_import.h"
#include "import/tga/targa_reader.h"

namespace vx {

class TargaImageImport : public FormatImageImport<TargaReader> {};

using TargaImageImportCreator = ImageImportCreator<TargaImageImport>;

}  // namespace vx

// PPM import: the importer object over a PpmReader, and its creator.
#pragma once

#include "import/image_import.h"
#include "ppm/ppm_reader.h"

namespace vx {

class PpmImageImport : public FormatImageImport<PpmReader> {};

using PpmImageImportCreator = ImageImportCreator<PpmImageImport>;

}  // namespace vx

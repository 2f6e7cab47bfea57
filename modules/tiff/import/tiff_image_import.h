// TIFF import: the importer object over a TiffReader, which holds the file open from Create
// until the object goes, and its creator.
#pragma once

#include "import/image_import.h"
#include "tiff/codec/tiff_reader.h"

namespace vx {

class TiffImageImport : public FormatImageImport<TiffReader> {};

using TiffImageImportCreator = ImageImportCreator<TiffImageImport>;

}  // namespace vx

// JPEG import: the importer object over a JpegReader, and its creator.
#pragma once

#include "import/image_import.h"
#include "import/jpeg/jpeg_reader.h"

namespace vx {

class JpegImageImport : public FormatImageImport<JpegReader> {};

using JpegImageImportCreator = ImageImportCreator<JpegImageImport>;

}  // namespace vx

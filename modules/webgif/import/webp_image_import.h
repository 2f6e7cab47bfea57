// WebP import: the importer object over a WebpReader, and its creator.
#pragma once

#include "import/image_import.h"
#include "webgif/codec/webp_reader.h"

namespace vx {

class WebpImageImport : public FormatImageImport<WebpReader> {};

using WebpImageImportCreator = ImageImportCreator<WebpImageImport>;

}  // namespace vx

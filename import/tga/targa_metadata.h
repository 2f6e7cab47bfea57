// The facts of a Targa file's header; Targa carries no metadata of its own here.
#pragma once

#include "core/formats/tga_format.h"
#include "core/metadata/image_metadata.h"

namespace vx {

ImageFacts TargaFacts(const TargaHeader& header);

}  // namespace vx

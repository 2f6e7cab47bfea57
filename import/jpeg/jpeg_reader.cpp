#include "import/jpeg/jpeg_reader.h"

#include <memory>

#include "import/jpeg/jpeg_decoder.h"

namespace vx {

void JpegReader::Open(const char16_t* fileName) {
  auto decoder = std::make_unique<JpegDecoder>();
  JpegImageInfo info;
  decoder->ReportDamageTo(&damage_);
  decoder->Initialize(fileName, info, facts_, metadata_);
  chain_ = InputChain(std::make_unique<InputFilter>(), std::move(decoder));
  SetPicture(info.width, info.height, 0);
}

void JpegReader::ReadImage(uint8_t* pixels) { ReadRowsThroughHead(pixels, true); }

}  // namespace vx

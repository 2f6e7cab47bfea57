#include "import/png/png_reader.h"

#include <memory>

#include "import/png/png_decoder.h"

namespace vx {

void PngReader::Open(const char16_t* fileName) {
  auto decoder = std::make_unique<PngDecoder>();
  decoder->ReportDamageTo(&damage_);
  decoder->Initialize(fileName, params_, facts_, metadata_);
  decoder_ = decoder.get();
  chain_ = InputChain(std::make_unique<InputFilter>(), std::move(decoder));
  const bool alpha = (params_.colorType & PNG_COLOR_MASK_ALPHA) != 0;
  SetPicture(params_.width, params_.height, alpha ? params_.bitDepth : 0);
}

void PngReader::ReadTrailingMetadata(ImageMetadata& metadata) {
  if (decoder_ != nullptr) decoder_->ReadTrailingMetadata(metadata);
}

void PngReader::ReadImage(uint8_t* pixels) {
  if (imported_) throw ERR_READ;
  imported_ = true;
  // Each pass delivers every row, top first; rows the pass does not touch stay as they were.
  for (int32_t pass = 0; pass < params_.passes; ++pass) ReadRowsThroughHead(pixels, true);
  decoder_->Finish();
}

}  // namespace vx

/*
 * Opens a decoder, moves it into a filter chain and keeps a plain pointer to it for scaling and
 * profile conversion. Until Open has set that pointer, scaling is ignored and conversion answers
 * false.
 */
#include "import/jpeg/jpeg_reader.h"

#include <memory>

#include "import/jpeg/jpeg_decoder.h"

namespace vx {

void JpegReader::Open(const char16_t* fileName) {
  auto decoder = std::make_unique<JpegDecoder>();
  JpegImageInfo info;
  decoder->ReportDamageTo(&damage_);
  decoder->Initialize(fileName, info, facts_, metadata_);
  // Taken before the move below, which leaves decoder empty.
  decoder_ = decoder.get();
  if (facts_.colorType == ColorType::Cmyk || facts_.colorType == ColorType::Ycck)
    cmykProfile_ = metadata_.iccProfile;
  chain_ = InputChain(std::make_unique<InputFilter>(), std::move(decoder));
  SetPicture(info.width, info.height, 0);
}

void JpegReader::ReadImage(uint8_t* pixels) { ReadRowsThroughHead(pixels, true); }

void JpegReader::ScaleTo(int32_t width, int32_t height) {
  if (decoder_ == nullptr) return;
  const JpegImageInfo delivered = decoder_->ScaleTo(width, height);
  SetDelivered(delivered.width, delivered.height);
}

bool JpegReader::ConvertCmykThroughProfile(bool enable) {
  if (decoder_ == nullptr) return false;
  return decoder_->ConvertCmykThrough(enable && !cmykProfile_.empty() ? &cmykProfile_ : nullptr);
}

}  // namespace vx

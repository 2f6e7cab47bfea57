#include "export/jpeg/jpeg_writer.h"

#include <memory>

#include "core/streams.h"
#include "export/image_writer.h"
#include "export/jpeg/jpeg_encoder.h"

namespace vx {

void WriteJpegFile(const char16_t* fileName, int32_t width, int32_t height, const uint8_t* data,
                   const JpegEncoderParams& settings, const ImageMetadata* metadata) {
  auto owned = std::make_unique<JpegEncoder>();
  owned->Initialize(fileName);
  JpegEncoder* encoder = owned.get();
  const OutputChain chain(std::make_unique<OutputFilter>(), std::move(owned));
  JpegEncoderParams params = settings;
  params.width = static_cast<uint32_t>(width);
  params.height = static_cast<uint32_t>(height);
  encoder->StartCompress(params, metadata);
  WriteRowsTopDown(*chain.head(), data, width, height);
  // Finished here rather than by the chain's destruction, so that a failing end is reported.
  encoder->Finish();
}

}  // namespace vx

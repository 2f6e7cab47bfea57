/*
 * Sends the whole picture through a filter chain into the PNG encoder, once for each interlace
 * pass.
 */
#include "export/png/png_writer.h"

#include <memory>

#include "core/streams.h"
#include "export/image_writer.h"
#include "export/png/png_encoder.h"

namespace vx {

void WritePngFile(const char16_t* fileName, int32_t width, int32_t height, const uint8_t* data,
                  const PngImageParams& settings, const ImageMetadata* metadata) {
  auto owned = std::make_unique<PngEncoder>();
  owned->Initialize(fileName);
  // Taken before the move below; the chain then owns the encoder, so this pointer is valid only
  // while chain lives.
  PngEncoder* encoder = owned.get();
  const OutputChain chain(std::make_unique<OutputFilter>(), std::move(owned));
  PngImageParams params = settings;
  params.width = width;
  params.height = height;
  // Must precede the loop, because it stores the pass count in params.
  encoder->StartWrite(params, metadata);
  for (int32_t pass = 0; pass < params.passes; ++pass) {
    WriteRowsTopDown(*chain.head(), data, width, height);
  }
  encoder->Finish();
}

}  // namespace vx

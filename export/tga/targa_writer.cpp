/*
 * Writes a Targa header, then pushes the rows through a chain built from that same header: the
 * pixel encoder, the run-length encoder when wanted, and the file. Depth, packet pixel size and
 * row loop all take their values from the header, which keeps the pixel data in step with it.
 */
#include "export/tga/targa_writer.h"

#include <memory>

#include "core/streams.h"
#include "export/image_writer.h"
#include "export/tga/targa_encoder.h"
#include "export/tga/targa_rle_encoder.h"

namespace vx {

TargaHeader MakeTargaHeader(int32_t width, int32_t height, uint8_t bitDepth, bool runLength) {
  TargaHeader h;
  h.imageType = runLength ? TGA_TYPE_RLE_TRUE_COLOR : TGA_TYPE_TRUE_COLOR;
  h.width = static_cast<uint16_t>(width & 0xFFFF);
  h.height = static_cast<uint16_t>(height & 0xFFFF);
  h.pixelDepth = bitDepth;
  // The low four descriptor bits count the alpha bits, 8 for 32-bit pixels. The origin bits stay
  // zero, meaning bottom-left, which must agree with WriteRowsBottomUp below.
  h.descriptor = bitDepth == 32 ? 8 : 0;
  return h;
}

void WriteTargaFile(const char16_t* fileName, int32_t width, int32_t height, const uint8_t* data,
                    uint8_t bitDepth, bool runLength) {
  auto file = std::make_unique<FileOutputStream>(fileName);
  file->Open(OpenMode::Create | OpenMode::Write);

  const TargaHeader header = MakeTargaHeader(width, height, bitDepth, runLength);
  uint8_t bytes[kTargaHeaderSize];
  header.Serialize(bytes);
  // The header goes directly to the file, before the chain takes it over, because the encoders
  // would treat these bytes as pixels.
  WriteExactly(*file, bytes, kTargaHeaderSize);

  auto encoder = std::make_unique<TargaEncoder>();
  encoder->Initialize(header);
  std::unique_ptr<OutputStream> sink = std::move(file);
  if (header.runLength()) {
    sink = std::make_unique<TargaRleEncoder>(header.pixelBytes(), std::move(sink));
  }
  const OutputChain chain(std::move(encoder), std::move(sink));
  // The header's 16-bit sizes are used, not the parameters: TargaEncoder rejects a row that is not
  // header.width x 4 bytes long.
  WriteRowsBottomUp(*chain.head(), data, header.width, header.height);
  // Flushing and closing can fail (a full disk); that must not pass as success.
  chain.top()->Finish();
}

}  // namespace vx

/*
 * Builds the two BMP headers and writes a whole file in one pass. The headers go straight to the
 * file stream, then the pixel rows go through a BitmapEncoder chained in front of it. The
 * information header comes first, since the file header takes its size from it and the encoder its
 * width and depth.
 */
#include "export/bmp/bitmap_writer.h"

#include <memory>

#include "core/streams.h"
#include "export/bmp/bitmap_encoder.h"
#include "export/image_writer.h"

namespace vx {

BitmapInfoHeader MakeBitmapInfoHeader(int32_t width, int32_t height, uint8_t bitDepth,
                                      const Resolution& resolution) {
  BitmapInfoHeader info;
  info.biSize = kBitmapInfoHeaderSize;
  info.biWidth = width;
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = bitDepth;
  info.biCompression = BMP_COMPRESSION_RGB;
  // The field is 32 bits wide; a picture beyond 4 GiB cannot state its size.
  info.biSizeImage = static_cast<uint32_t>(static_cast<uint64_t>(BitmapRowStride(bitDepth, width)) *
                                           static_cast<uint64_t>(height));
  if (resolution.Known()) {
    info.biXPelsPerMeter = resolution.xPixelsPerMeter;
    info.biYPelsPerMeter = resolution.yPixelsPerMeter;
  }
  return info;
}

BitmapFileHeader MakeBitmapFileHeader(const BitmapInfoHeader& info) {
  BitmapFileHeader file;
  file.bfType = kBitmapMagic;
  // For 5 x 2 pixels at 24 bits, a 15-byte row is padded to 16, so the image takes 32 bytes and
  // the file 54 + 32 = 86.
  file.bfSize = kBitmapHeadersSize + info.biSizeImage;
  file.bfOffBits = kBitmapHeadersSize;
  return file;
}

void WriteBitmapFile(const char16_t* fileName, int32_t width, int32_t height, const uint8_t* data,
                     uint8_t bitDepth, const Resolution& resolution) {
  auto file = std::make_unique<FileOutputStream>(fileName);
  file->Open(OpenMode::Create | OpenMode::Write);

  const BitmapInfoHeader info = MakeBitmapInfoHeader(width, height, bitDepth, resolution);
  uint8_t fileBytes[kBitmapFileHeaderSize];
  MakeBitmapFileHeader(info).Serialize(fileBytes);
  uint8_t infoBytes[kBitmapInfoHeaderSize];
  info.Serialize(infoBytes);
  WriteExactly(*file, fileBytes, kBitmapFileHeaderSize);
  WriteExactly(*file, infoBytes, kBitmapInfoHeaderSize);

  auto encoder = std::make_unique<BitmapEncoder>();
  encoder->Initialize(info);
  // BitmapEncoder::Write throws while next() is null, so rows can flow only once the chain joins
  // both streams; file is given up here, after its last direct use.
  const OutputChain chain(std::move(encoder), std::move(file));
  WriteRowsBottomUp(*chain.head(), data, width, height);
  // The last buffered bytes and the close can still fail; that must not pass as success.
  chain.top()->Finish();
}

}  // namespace vx

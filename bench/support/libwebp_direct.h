// libwebp called directly, the floor of the WebP benchmarks: the same encoder settings as the
// exporter takes (quality, method, lossless keeping exact colour), and the simple decoder into
// a caller's buffer.
#pragma once

#include <webp/decode.h>
#include <webp/encode.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vxbench {

// The bottom-up B, G, R, A buffer of side x side pixels as a WebP file in memory; empty when
// libwebp failed.
inline std::vector<uint8_t> LibwebpEncode(const uint8_t* bottomUp, int side, int quality,
                                          int method, bool lossless) {
  WebPConfig config;
  WebPPicture picture;
  if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) return {};
  config.quality = static_cast<float>(quality);
  config.method = method;
  config.lossless = lossless ? 1 : 0;
  config.exact = config.lossless;
  picture.use_argb = config.lossless;
  picture.width = side;
  picture.height = side;
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  const int stride = side * 4;
  const bool ok =
      WebPPictureImportBGRA(&picture, bottomUp + static_cast<size_t>(side - 1) * stride, -stride) &&
      WebPEncode(&config, &picture);
  WebPPictureFree(&picture);
  std::vector<uint8_t> bytes =
      ok ? std::vector<uint8_t>(writer.mem, writer.mem + writer.size) : std::vector<uint8_t>();
  WebPMemoryWriterClear(&writer);
  return bytes;
}

// The whole file through stdio; empty when it cannot be read.
inline std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    const long size = std::ftell(file);
    bytes.resize(size > 0 ? static_cast<size_t>(size) : 0);
    std::rewind(file);
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) bytes.clear();
  }
  std::fclose(file);
  return bytes;
}

}  // namespace vxbench

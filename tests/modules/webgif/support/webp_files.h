// WebP files for the tests, made by libwebp's own encoder and muxer, and libwebp's own decode of
// them as the reference. Pictures are in the image buffer's layout (B, G, R, A, rows bottom-up).
#pragma once

#include <webp/decode.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vxtest {

using Bytes = std::vector<uint8_t>;

// Rows in the other order: bottom-up to top-down and back.
inline Bytes FlipRows(const Bytes& pixels, int width, int height) {
  Bytes out(pixels.size());
  const size_t row = static_cast<size_t>(width) * 4;
  for (int y = 0; y < height; ++y) {
    std::copy_n(&pixels[static_cast<size_t>(y) * row], row,
                &out[static_cast<size_t>(height - 1 - y) * row]);
  }
  return out;
}

// A picture whose rows, columns and channels all differ; with alpha, the alpha runs through
// every value, 0 included, and colour stays under the transparent pixels.
inline Bytes TestPicture(int width, int height, bool alpha, uint32_t seed = 7) {
  Bytes p(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < p.size(); i += 4) {
    seed = seed * 1664525u + 1013904223u;
    const auto x = static_cast<int>((i / 4) % width);
    const auto y = static_cast<int>((i / 4) / width);
    p[i] = static_cast<uint8_t>(x * 9 + (seed >> 29));
    p[i + 1] = static_cast<uint8_t>(y * 7 + x);
    p[i + 2] = static_cast<uint8_t>(255 - y * 5);
    p[i + 3] = alpha ? static_cast<uint8_t>((x * 31 + y * 17) & 0xFF) : 255;
  }
  return p;
}

inline Bytes TakeWebpOutput(uint8_t* out, size_t size) {
  Bytes bytes(out, out + size);
  WebPFree(out);
  return bytes;
}

inline Bytes EncodeLossless(const Bytes& picture, int width, int height) {
  const Bytes top = FlipRows(picture, width, height);
  uint8_t* out = nullptr;
  const size_t size = WebPEncodeLosslessBGRA(top.data(), width, height, width * 4, &out);
  return TakeWebpOutput(out, size);
}

inline Bytes EncodeLossy(const Bytes& picture, int width, int height, float quality) {
  const Bytes top = FlipRows(picture, width, height);
  uint8_t* out = nullptr;
  const size_t size = WebPEncodeBGRA(top.data(), width, height, width * 4, quality, &out);
  return TakeWebpOutput(out, size);
}

// The bottom-up buffer that libwebp's simple decoder gives for a still file; empty when it
// refuses the file.
inline Bytes LibwebpDecode(const Bytes& file, int* width = nullptr, int* height = nullptr) {
  int w = 0, h = 0;
  uint8_t* out = WebPDecodeBGRA(file.data(), file.size(), &w, &h);
  if (out == nullptr) return {};
  Bytes top(out, out + static_cast<size_t>(w) * h * 4);
  WebPFree(out);
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
  return FlipRows(top, w, h);
}

struct AnimationFrame {
  Bytes bitstream;  // a still WebP file
  int x = 0;        // even offsets, as the format stores them
  int y = 0;
  WebPMuxAnimBlend blend = WEBP_MUX_BLEND;
};

// An animated file of the given canvas and frames, assembled by libwebp's muxer.
inline Bytes Animation(int width, int height, const std::vector<AnimationFrame>& frames) {
  WebPMux* mux = WebPMuxNew();
  WebPMuxAnimParams params = {0xFF00FFFF, 0};  // an opaque background the decoders ignore
  WebPMuxSetAnimationParams(mux, &params);
  WebPMuxSetCanvasSize(mux, width, height);
  for (const AnimationFrame& f : frames) {
    WebPMuxFrameInfo info = {};
    info.bitstream = {f.bitstream.data(), f.bitstream.size()};
    info.x_offset = f.x;
    info.y_offset = f.y;
    info.duration = 100;
    info.id = WEBP_CHUNK_ANMF;
    info.dispose_method = WEBP_MUX_DISPOSE_NONE;
    info.blend_method = f.blend;
    WebPMuxPushFrame(mux, &info, 1);
  }
  WebPData assembled = {nullptr, 0};
  const bool ok = WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK;
  WebPMuxDelete(mux);
  Bytes bytes = ok ? Bytes(assembled.bytes, assembled.bytes + assembled.size) : Bytes();
  WebPDataClear(&assembled);
  return bytes;
}

}  // namespace vxtest

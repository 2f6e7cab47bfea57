#include "tools/upright_picture.h"

#include <algorithm>
#include <utility>

#include "comrt/com_ptr.h"
#include "core/metadata/orientation.h"

namespace cli {

namespace {

constexpr uint8_t kLightSquare = 0x99;
constexpr uint8_t kDarkSquare = 0x66;
// Far more than any terminal shows, and little enough to hold twice.
constexpr int64_t kMostEnlargedPixels = int64_t{1} << 25;

// The stored pixels, rows bottom-up, at the least size the importer gives cheaply that still
// covers the drawn size (a JPEG's DCT scaling, WebP's scaled decode); the painter scales the
// rest of the way. width and height answer the size delivered.
HRESULT ImportPixels(IZUZavezImport* image, const PictureRequest& request, LONG& width,
                     LONG& height, std::vector<uint8_t>& pixels) {
  width = request.width;
  height = request.height;
  comrt::ComPtr<IZUZavezScaledImport> scaled;
  if (image->QueryInterface(IID_IZUZavezScaledImport, scaled.PutVoid()) == S_OK) {
    const bool swaps = vx::OrientationSwapsAxes(request.orientation);
    const LONG wantWidth = std::max(1, swaps ? request.drawnHeight : request.drawnWidth);
    const LONG wantHeight = std::max(1, swaps ? request.drawnWidth : request.drawnHeight);
    LONG w = 0, h = 0;
    if (scaled->RequestSize(wantWidth, wantHeight, &w, &h) == S_OK && w > 0 && h > 0) {
      width = w;
      height = h;
    }
  }
  pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  return image->Import(pixels.data(), static_cast<LONG>(pixels.size()));
}

void FlipRows(UprightPicture& picture) {
  const size_t stride = static_cast<size_t>(picture.width) * 4;
  uint8_t* base = picture.pixels.data();
  for (int32_t top = 0, bottom = picture.height - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(base + top * stride, base + (top + 1) * stride, base + bottom * stride);
}

// Each pixel repeated factor times in both directions.
void Enlarge(UprightPicture& picture, int factor) {
  const int32_t width = picture.width * factor, height = picture.height * factor;
  std::vector<uint8_t> large(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* from = &picture.pixels[static_cast<size_t>(y / factor) * picture.width * 4];
    uint8_t* to = &large[static_cast<size_t>(y) * width * 4];
    for (int32_t x = 0; x < width; ++x) std::copy_n(from + (x / factor) * 4, 4, to + x * 4);
  }
  picture = {width, height, std::move(large)};
}

void Composite(uint8_t* p, unsigned square) {
  const unsigned a = p[3];
  for (int c = 0; c < 3; ++c)
    p[c] = static_cast<uint8_t>((p[c] * a + square * (255 - a) + 127) / 255);
  p[3] = 255;
}

void OverCheckerboard(UprightPicture& picture, int columns, int rows) {
  for (int32_t y = 0; y < picture.height; ++y) {
    const int64_t row = static_cast<int64_t>(y) * rows / picture.height;
    uint8_t* p = &picture.pixels[static_cast<size_t>(y) * picture.width * 4];
    for (int32_t x = 0; x < picture.width; ++x, p += 4) {
      if (p[3] == 255) continue;
      const int64_t column = static_cast<int64_t>(x) * columns / picture.width;
      Composite(p, ((column / 2 + row) & 1) != 0 ? kDarkSquare : kLightSquare);
    }
  }
}

// Enough whole times for the drawn size across or down, whichever comes first, so that the
// squares' edges fall near the cells' edges; none where that would pass kMostEnlargedPixels.
int EnlargementFor(const UprightPicture& picture, const PictureRequest& request) {
  const int64_t across = (int64_t{request.drawnWidth} + picture.width - 1) / picture.width;
  const int64_t down = (int64_t{request.drawnHeight} + picture.height - 1) / picture.height;
  const int64_t factor = std::min(across, down);
  if (factor <= 1) return 1;
  const int64_t pixels = int64_t{picture.width} * factor * picture.height * factor;
  return pixels <= kMostEnlargedPixels ? static_cast<int>(factor) : 1;
}

}  // namespace

HRESULT ReadUprightPicture(IZUZavezImport* image, const PictureRequest& request,
                           UprightPicture& picture) {
  std::vector<uint8_t> stored;
  LONG width = 0, height = 0;
  const HRESULT hr = ImportPixels(image, request, width, height, stored);
  if (FAILED(hr)) return hr;
  picture.width = width;
  picture.height = height;
  if (request.orientation == 1) {
    picture.pixels = std::move(stored);
  } else {
    picture.pixels.resize(stored.size());
    vx::OrientInto(stored.data(), width, height, request.orientation, picture.pixels.data());
    std::vector<uint8_t>().swap(stored);
    if (vx::OrientationSwapsAxes(request.orientation)) std::swap(picture.width, picture.height);
  }
  FlipRows(picture);
  if (!request.alpha) {
    for (size_t i = 3; i < picture.pixels.size(); i += 4) picture.pixels[i] = 255;
    return S_OK;
  }
  if (const int factor = EnlargementFor(picture, request); factor > 1) Enlarge(picture, factor);
  OverCheckerboard(picture, request.columns, request.rows);
  return S_OK;
}

}  // namespace cli

#include "tools/resampler.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <mutex>

namespace cli {

namespace {

// Rows handed to libswscale at a time, so that the planar copy of a large picture stays small.
constexpr int32_t kStripRows = 32;
// libswscale's vector code wants aligned rows, and says so on standard error otherwise.
constexpr size_t kAlign = 64;

size_t AlignedRow(int32_t width) {
  return (static_cast<size_t>(width) + kAlign - 1) / kAlign * kAlign;
}

uint8_t* Aligned(uint8_t* p) {
  const auto address = reinterpret_cast<uintptr_t>(p);
  return reinterpret_cast<uint8_t*>((address + kAlign - 1) / kAlign * kAlign);
}

// Green, blue, red and alpha as the Y, U, V and A planes.
struct Planes {
  uint8_t* plane[4];
  int stride[4];
};

Planes LayPlanes(uint8_t* base, int32_t width, int32_t rows) {
  Planes p{};
  const size_t row = AlignedRow(width);
  for (int i = 0; i < 4; ++i) {
    p.plane[i] = base + static_cast<size_t>(i) * row * static_cast<size_t>(rows);
    p.stride[i] = static_cast<int>(row);
  }
  return p;
}

bool HasAlpha(const uint8_t* pixels, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (pixels[4 * i + 3] != 255) return true;
  return false;
}

uint8_t Premultiplied(unsigned c, unsigned a) { return static_cast<uint8_t>((c * a + 127) / 255); }

uint8_t Unpremultiplied(unsigned c, unsigned a) {
  return static_cast<uint8_t>(std::min(255u, (c * 255 + a / 2) / a));
}

// libswscale's sliced scaling fails (it reads before its line buffers) once a side shrinks by
// about 30, so a box over whole blocks takes the integer part of a reduction beyond 16, leaving
// at least 8 to the Lanczos filter, where the box's own blur lies far above the output's
// resolution.
constexpr int32_t kLanczosReach = 8;

int32_t BoxFactor(int32_t from, int32_t to) {
  return from >= 2 * kLanczosReach * to ? from / (kLanczosReach * to) : 1;
}

int32_t Reduced(int32_t from, int32_t factor) { return (from + factor - 1) / factor; }

struct Box {
  int32_t kx, ky;
};

// Rows y .. y + rows of from into the planes as they are (no box), premultiplied when the
// picture has alpha: the common case, kept free of the box's loops and divisions.
void SplitRowsWhole(const uint8_t* from, int32_t width, int32_t y, int32_t rows, const Planes& p,
                    bool alpha) {
  for (int32_t r = 0; r < rows; ++r) {
    const uint8_t* s = from + static_cast<size_t>(y + r) * static_cast<size_t>(width) * 4;
    const auto offset = [&](int i) {
      return static_cast<size_t>(r) * static_cast<size_t>(p.stride[i]);
    };
    uint8_t* g = p.plane[0] + offset(0);
    uint8_t* b = p.plane[1] + offset(1);
    uint8_t* red = p.plane[2] + offset(2);
    if (!alpha) {
      for (int32_t x = 0; x < width; ++x, s += 4) {
        b[x] = s[0];
        g[x] = s[1];
        red[x] = s[2];
      }
      continue;
    }
    uint8_t* a = p.plane[3] + offset(3);
    for (int32_t x = 0; x < width; ++x, s += 4) {
      const unsigned av = s[3];
      b[x] = Premultiplied(s[0], av);
      g[x] = Premultiplied(s[1], av);
      red[x] = Premultiplied(s[2], av);
      a[x] = static_cast<uint8_t>(av);
    }
  }
}

// Boxed rows y .. y + rows of from into the planes: each the mean of its block of pixels (fewer
// at the right and bottom edges), premultiplied when the picture has alpha.
void SplitRows(const uint8_t* from, int32_t width, int32_t height, Box box, int32_t y, int32_t rows,
               const Planes& p, bool alpha) {
  const int32_t outWidth = Reduced(width, box.kx);
  for (int32_t r = 0; r < rows; ++r) {
    const int32_t top = (y + r) * box.ky;
    const int32_t bottom = std::min(top + box.ky, height);
    uint8_t* plane[4];
    for (int i = 0; i < 4; ++i)
      plane[i] = p.plane[i] + static_cast<size_t>(r) * static_cast<size_t>(p.stride[i]);
    for (int32_t x = 0; x < outWidth; ++x) {
      const int32_t left = x * box.kx;
      const int32_t right = std::min(left + box.kx, width);
      uint32_t sum[4] = {0, 0, 0, 0};
      for (int32_t sy = top; sy < bottom; ++sy) {
        const uint8_t* s =
            from +
            (static_cast<size_t>(sy) * static_cast<size_t>(width) + static_cast<size_t>(left)) * 4;
        for (int32_t sx = left; sx < right; ++sx, s += 4) {
          const unsigned a = alpha ? s[3] : 255;
          sum[0] += alpha ? Premultiplied(s[1], a) : s[1];
          sum[1] += alpha ? Premultiplied(s[0], a) : s[0];
          sum[2] += alpha ? Premultiplied(s[2], a) : s[2];
          sum[3] += a;
        }
      }
      const auto n = static_cast<uint32_t>((bottom - top) * (right - left));
      for (int i = 0; i < 4; ++i) plane[i][x] = static_cast<uint8_t>((sum[i] + n / 2) / n);
    }
  }
}

void JoinRows(const Planes& p, int32_t width, int32_t rows, uint8_t* to, bool alpha) {
  for (int32_t y = 0; y < rows; ++y) {
    uint8_t* d = to + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
    const uint8_t* g = p.plane[0] + static_cast<size_t>(y) * static_cast<size_t>(p.stride[0]);
    const uint8_t* b = p.plane[1] + static_cast<size_t>(y) * static_cast<size_t>(p.stride[1]);
    const uint8_t* r = p.plane[2] + static_cast<size_t>(y) * static_cast<size_t>(p.stride[2]);
    const uint8_t* a = p.plane[3] + static_cast<size_t>(y) * static_cast<size_t>(p.stride[3]);
    for (int32_t x = 0; x < width; ++x, d += 4) {
      const unsigned av = alpha ? a[x] : 255;
      if (av == 0) {
        d[0] = d[1] = d[2] = d[3] = 0;
      } else if (av == 255) {
        d[0] = b[x];
        d[1] = g[x];
        d[2] = r[x];
        d[3] = 255;
      } else {
        d[0] = Unpremultiplied(b[x], av);
        d[1] = Unpremultiplied(g[x], av);
        d[2] = Unpremultiplied(r[x], av);
        d[3] = static_cast<uint8_t>(av);
      }
    }
  }
}

void SilenceLibraryLog() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

}  // namespace

Resampler::~Resampler() { sws_freeContext(context_); }

size_t Resampler::ScratchBytes(int32_t fromWidth, int32_t toWidth, int32_t toHeight) {
  return 4 * AlignedRow(Reduced(fromWidth, BoxFactor(fromWidth, toWidth))) * kStripRows +
         4 * AlignedRow(toWidth) * static_cast<size_t>(toHeight) + 2 * kAlign;
}

bool Resampler::Scale(const uint8_t* from, int32_t fromWidth, int32_t fromHeight, uint8_t* to,
                      int32_t toWidth, int32_t toHeight, uint8_t* scratch) {
  SilenceLibraryLog();
  const bool alpha =
      HasAlpha(from, static_cast<size_t>(fromWidth) * static_cast<size_t>(fromHeight));
  const AVPixelFormat format = alpha ? AV_PIX_FMT_YUVA444P : AV_PIX_FMT_YUV444P;
  const Box box{BoxFactor(fromWidth, toWidth), BoxFactor(fromHeight, toHeight)};
  const int32_t width = Reduced(fromWidth, box.kx);
  const int32_t height = Reduced(fromHeight, box.ky);
  double lobes[2] = {3, SWS_PARAM_DEFAULT};  // Lanczos-3
  // Without accurate rounding its vector code dithers: a plane of zeros comes out with ones.
  context_ = sws_getCachedContext(context_, width, height, format, toWidth, toHeight, format,
                                  SWS_LANCZOS | SWS_ACCURATE_RND, nullptr, nullptr, lobes);
  if (context_ == nullptr) return false;
  uint8_t* strip = Aligned(scratch);
  const Planes in = LayPlanes(strip, width, kStripRows);
  const Planes out =
      LayPlanes(Aligned(strip + 4 * AlignedRow(width) * kStripRows), toWidth, toHeight);
  for (int32_t y = 0; y < height; y += kStripRows) {
    const int32_t rows = std::min(kStripRows, height - y);
    if (box.kx == 1 && box.ky == 1) {
      SplitRowsWhole(from, fromWidth, y, rows, in, alpha);
    } else {
      SplitRows(from, fromWidth, fromHeight, box, y, rows, in, alpha);
    }
    sws_scale(context_, in.plane, in.stride, y, rows, out.plane, out.stride);
  }
  JoinRows(out, toWidth, toHeight, to, alpha);
  return true;
}

}  // namespace cli

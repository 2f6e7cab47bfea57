// What vximgio view does with a picture once an importer has it, on arbitrary sizes, EXIF
// orientations, alpha, terminal sizes and cell shapes: the fit, the upright picture over its
// checkerboard, and chafa's sequences in each format and colour depth. The first ten bytes
// say what the picture and the terminal are; the rest are the pixels, repeated.
#include <cstdint>
#include <cstdlib>

#include "tools/chafa_painter.h"
#include "tools/terminal_screen.h"
#include "tools/upright_picture.h"

// After the runtime's headers, whose TRUE and FALSE GLib's would otherwise redefine.
#include <chafa.h>

namespace {

// An importer whose pixels are the input's bytes.
class BytesImport : public IZUZavezImport {
 public:
  BytesImport(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  HRESULT QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetWidth(LONG*) override { return E_NOTIMPL; }
  HRESULT GetHeight(LONG*) override { return E_NOTIMPL; }
  HRESULT GetDimensions(LONG*, LONG*) override { return E_NOTIMPL; }
  HRESULT GetAlphaDeep(LONG*) override { return E_NOTIMPL; }
  HRESULT Import(BYTE* pData, LONG dataSize) override {
    for (LONG i = 0; i < dataSize; ++i) pData[i] = size_ == 0 ? 0 : data_[i % size_];
    return S_OK;
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

constexpr size_t kHeader = 10;
constexpr int64_t kMostPixels = int64_t{1} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // On the calling thread alone chafa's work is the run's own: GLib's thread pool keeps
  // memory of its threads that would pass for leaks of one input or another.
  static const bool oneThread = (chafa_set_n_threads(1), true);
  (void)oneThread;
  if (size < kHeader) return 0;
  cli::PictureRequest request;
  request.width = 1 + (data[0] | (data[1] & 0x0F) << 8);
  request.height = 1 + (data[2] | (data[1] >> 4) << 8);
  if (int64_t{request.width} * request.height > kMostPixels) return 0;
  request.orientation = 1 + data[3] % 8;
  request.alpha = (data[4] & 1) != 0;
  const auto format = static_cast<cli::DrawFormat>(data[4] / 2 % 3);
  const auto depth = static_cast<cli::ColourDepth>(data[4] / 6 % 3);
  cli::TerminalScreen screen;
  screen.columns = 1 + (data[5] | (data[6] & 3) << 8) % cli::kMostColumns;
  screen.rows = 1 + (data[7] | (data[6] >> 2 & 1) << 8) % cli::kMostRows;
  screen.cellWidth = 2 + data[8] % 63;
  screen.cellHeight = 2 + data[9] % 127;

  cli::ChafaPainter painter(format, depth, screen);
  const bool turned = request.orientation >= 5;
  const cli::CellFit fit =
      painter.Fit(turned ? request.height : request.width, turned ? request.width : request.height,
                  screen.columns, screen.rows);
  if (fit.columns < 1 || fit.rows < 1 || fit.columns > screen.columns || fit.rows > screen.rows)
    std::abort();
  request.columns = fit.columns;
  request.rows = fit.rows;
  request.drawnWidth = fit.pixelWidth;
  request.drawnHeight = fit.pixelHeight;
  BytesImport image(data + kHeader, size - kHeader);
  cli::UprightPicture picture;
  if (FAILED(cli::ReadUprightPicture(&image, request, picture))) std::abort();
  // Upright, a picture keeps its aspect whole times over, and shows nothing of what is under it.
  const LONG wide = turned ? request.height : request.width;
  const LONG high = turned ? request.width : request.height;
  if (int64_t{picture.width} * high != int64_t{picture.height} * wide ||
      picture.width % wide != 0 ||
      picture.pixels.size() != static_cast<size_t>(picture.width) * picture.height * 4)
    std::abort();
  for (size_t i = 3; i < picture.pixels.size(); i += 4)
    if (picture.pixels[i] != 255) std::abort();
  if (painter.Paint(picture, fit).empty()) std::abort();
  return 0;
}

#include "webgif/codec/webp_reader.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "core/byte_order.h"
#include "core/checked.h"
#include "core/errors.h"

namespace vx {

namespace {

constexpr int32_t kRiffHeaderBytes = 12;

// The container's bytes: as many as its RIFF header counts, never more than the file holds,
// so that a size the header merely claims never becomes an allocation.
std::vector<uint8_t> ReadContainer(BufferedFile& file) {
  uint8_t header[kRiffHeaderBytes];
  if (file.Read(header, kRiffHeaderBytes) != kRiffHeaderBytes ||
      std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WEBP", 4) != 0) {
    throw ERR_BAD_FORMAT;
  }
  const int64_t fileSize = file.Seek(0, SEEK_END);
  if (fileSize < kRiffHeaderBytes || file.Seek(kRiffHeaderBytes, SEEK_SET) != kRiffHeaderBytes)
    throw ERR_READ;
  const int64_t declared = int64_t{LoadLe32(header + 4)} + 8;
  if (declared < kRiffHeaderBytes) throw ERR_BAD_FORMAT;
  const int64_t total = std::min(declared, fileSize);
  if (total > std::numeric_limits<int32_t>::max()) throw ERR_UNSUPPORTED;
  std::vector<uint8_t> bytes(static_cast<size_t>(total));
  std::memcpy(bytes.data(), header, kRiffHeaderBytes);
  const auto rest = static_cast<int32_t>(total - kRiffHeaderBytes);
  if (file.Read(bytes.data() + kRiffHeaderBytes, rest) != rest) throw ERR_READ;
  return bytes;
}

struct DemuxerDeleter {
  void operator()(WebPDemuxer* demuxer) const { WebPDemuxDelete(demuxer); }
};

// The canvas must fit the image buffer: rows of width x 4 bytes in 32 bits, the whole in a
// size_t.
void CheckCanvas(uint32_t width, uint32_t height) {
  constexpr uint32_t kMax = std::numeric_limits<int32_t>::max();
  if (width == 0 || height == 0 || width > kMax / 4 || height > kMax) throw ERR_UNSUPPORTED;
  (void)ImageBufferBytes(static_cast<int32_t>(width), static_cast<int32_t>(height));
}

}  // namespace

void WebpReader::Open(const char16_t* fileName) {
  file_ = BufferedFile::Open(fileName, FILE_READ);
  if (!file_) throw ERR_OPEN;
  read_ = false;
  bytes_ = ReadContainer(*file_);
  Parse();
}

void WebpReader::Parse() {
  const WebPData data = {bytes_.data(), bytes_.size()};
  const std::unique_ptr<WebPDemuxer, DemuxerDeleter> demuxer(WebPDemux(&data));
  if (!demuxer) throw ERR_BAD_FORMAT;
  const uint32_t canvasWidth = WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_WIDTH);
  const uint32_t canvasHeight = WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_HEIGHT);
  CheckCanvas(canvasWidth, canvasHeight);
  WebPIterator it;
  if (!WebPDemuxGetFrame(demuxer.get(), 1, &it)) throw ERR_BAD_FORMAT;
  Frame frame;
  frame.x = it.x_offset;
  frame.y = it.y_offset;
  frame.width = it.width;
  frame.height = it.height;
  frame.offset = static_cast<size_t>(it.fragment.bytes - bytes_.data());
  frame.size = it.fragment.size;
  const bool hasAlpha = it.has_alpha != 0;
  WebPDemuxReleaseIterator(&it);
  // The demuxer keeps frames inside the canvas; the decoder writes where this says, so it is
  // checked again here.
  if (frame.x < 0 || frame.y < 0 || frame.width <= 0 || frame.height <= 0 ||
      static_cast<uint32_t>(frame.x) + static_cast<uint32_t>(frame.width) > canvasWidth ||
      static_cast<uint32_t>(frame.y) + static_cast<uint32_t>(frame.height) > canvasHeight) {
    throw ERR_BAD_FORMAT;
  }
  frame_ = frame;
  const uint32_t frames = WebPDemuxGetI(demuxer.get(), WEBP_FF_FRAME_COUNT);
  frames_ = frames > 1 && frames <= 0x7FFFFFFF ? static_cast<int32_t>(frames) : 1;
  const auto width = static_cast<int32_t>(canvasWidth);
  const auto height = static_cast<int32_t>(canvasHeight);
  SetPicture(width, height, hasAlpha || !frame.Covers(width, height) ? 8 : 0);
}

void WebpReader::ReadImage(uint8_t* pixels) {
  if (width() <= 0 || pixels == nullptr) throw ERR_BAD_ARGUMENT;
  if (read_) throw ERR_READ;
  read_ = true;
  // A frame smaller than the canvas lies on transparent black, as libwebp's animation decoder
  // starts its first frame.
  if (!frame_.Covers(width(), height()))
    std::memset(pixels, 0, ImageBufferBytes(width(), height()));
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) throw ERR_INTERNAL;
  // The frame's rows go straight into its rectangle of the bottom-up buffer: the decoder is
  // given the rectangle's lowest row in memory and turns the picture over itself. The size
  // is the rectangle's exact extent, so a bitstream of any other size is refused unwritten.
  const size_t stride = static_cast<size_t>(width()) * 4;
  const size_t lowest = static_cast<size_t>(height() - frame_.y - frame_.height);
  WebPRGBABuffer& out = config.output.u.RGBA;
  out.rgba = pixels + lowest * stride + static_cast<size_t>(frame_.x) * 4;
  out.stride = static_cast<int>(stride);
  out.size =
      static_cast<size_t>(frame_.height - 1) * stride + static_cast<size_t>(frame_.width) * 4;
  config.output.colorspace = MODE_BGRA;
  config.output.is_external_memory = 1;
  config.options.flip = 1;
  const VP8StatusCode status = WebPDecode(bytes_.data() + frame_.offset, frame_.size, &config);
  WebPFreeDecBuffer(&config.output);
  if (status == VP8_STATUS_OUT_OF_MEMORY) throw ERR_NO_MEMORY;
  if (status != VP8_STATUS_OK) throw ERR_READ;
}

}  // namespace vx

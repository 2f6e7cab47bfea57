#include "webgif/codec/webp_reader.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "core/byte_order.h"
#include "core/checked.h"
#include "core/errors.h"
#include "webgif/codec/webp_metadata.h"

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

// Every macroblock of a lossy frame costs its intra modes, coded with fixed probabilities in a
// key frame: more than two bits, a quarter of a bit allowed here. A bitstream shorter than that
// cannot fill the frame; it is noted as cut, and its read refused before any pixel is touched.
constexpr uint64_t kMacroblocksPerByte = 32;

// Lossless data can fill any picture from a few bytes (a code of one symbol costs no bit), and a
// canvas may be mostly bare; but no encoder makes a million pixels of a byte, and a file that
// claims more is a picture made to cost memory. It is noted as too short, as a lossy one is.
constexpr uint64_t kMaxPixelsPerByte = uint64_t{1} << 20;

bool LossyDataCanFill(size_t bytes, int32_t width, int32_t height) {
  const uint64_t macroblocks =
      ((static_cast<uint64_t>(width) + 15) / 16) * ((static_cast<uint64_t>(height) + 15) / 16);
  return static_cast<uint64_t>(bytes) * kMacroblocksPerByte >= macroblocks;
}

struct IdecDeleter {
  void operator()(WebPIDecoder* idec) const { WebPIDelete(idec); }
};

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
  facts_ = WebpFacts(alphaDeep() != 0);
  metadata_ = ReadWebpMetadata(bytes_.data(), bytes_.size());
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
  frame.alpha = it.has_alpha != 0;
  WebPBitstreamFeatures features;
  const bool known =
      WebPGetFeatures(it.fragment.bytes, it.fragment.size, &features) == VP8_STATUS_OK;
  WebPDemuxReleaseIterator(&it);
  if (!known) throw ERR_BAD_FORMAT;
  frame.lossless = features.format == 2;
  const uint64_t canvasPixels = uint64_t{canvasWidth} * canvasHeight;
  cannotFill_ =
      (features.format == 1 && !LossyDataCanFill(frame.size, frame.width, frame.height)) ||
      canvasPixels > bytes_.size() * kMaxPixelsPerByte;
  if (cannotFill_)
    damage_.Note(DamageKind::Truncated, 0,
                 CannotFillText(bytes_.size(), canvasWidth, canvasHeight));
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
  SetPicture(width, height, frame.alpha || !frame.Covers(width, height) ? 8 : 0);
}

bool WebpReader::Scaled() const {
  return deliveredWidth() != width() || deliveredHeight() != height();
}

void WebpReader::ScaleTo(int32_t width, int32_t height) {
  if (read_ || !frame_.Covers(this->width(), this->height())) return;
  SetDelivered(std::min(width, this->width()), std::min(height, this->height()));
}

void WebpReader::ReadImage(uint8_t* pixels) {
  if (width() <= 0 || pixels == nullptr) throw ERR_BAD_ARGUMENT;
  if (read_ || cannotFill_) throw ERR_READ;
  read_ = true;
  // A frame smaller than the canvas lies on transparent black, as libwebp's animation decoder
  // starts its first frame.
  if (!frame_.Covers(width(), height()))
    std::memset(pixels, 0, ImageBufferBytes(width(), height()));
  DecodeFrame(pixels);
  if (frame_.lossless && !frame_.alpha) MakeFrameOpaque(pixels);
}

void WebpReader::PrepareOutput(WebPDecoderConfig& config, uint8_t* pixels) const {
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
  if (Scaled()) {
    // ScaleTo allows this only for a frame that covers the canvas: the scaled frame is the
    // whole delivered picture.
    const size_t scaledStride = static_cast<size_t>(deliveredWidth()) * 4;
    out.rgba = pixels;
    out.stride = static_cast<int>(scaledStride);
    out.size = scaledStride * static_cast<size_t>(deliveredHeight());
    config.options.use_scaling = 1;
    config.options.scaled_width = deliveredWidth();
    config.options.scaled_height = deliveredHeight();
  }
}

void WebpReader::DecodeFrame(uint8_t* pixels) {
  WebPDecoderConfig config;
  PrepareOutput(config, pixels);
  const uint8_t* const bitstream = bytes_.data() + frame_.offset;
  const VP8StatusCode status = WebPDecode(bitstream, frame_.size, &config);
  WebPFreeDecBuffer(&config.output);
  if (status == VP8_STATUS_OK) return;
  if (status == VP8_STATUS_OUT_OF_MEMORY) throw ERR_NO_MEMORY;
  // Only a failed frame is decoded again, by the incremental decoder, which tells how many rows
  // it delivered before the data ran out or went bad (it is slower on good files).
  WebPDecoderConfig again;
  PrepareOutput(again, pixels);
  int delivered = 0;
  const std::unique_ptr<WebPIDecoder, IdecDeleter> idec(WebPIDecode(nullptr, 0, &again));
  if (idec && WebPIUpdate(idec.get(), bitstream, frame_.size) != VP8_STATUS_OK &&
      WebPIDecGetRGB(idec.get(), &delivered, nullptr, nullptr, nullptr) == nullptr)
    delivered = 0;
  const bool cut = status == VP8_STATUS_SUSPENDED || status == VP8_STATUS_NOT_ENOUGH_DATA;
  const int32_t rows = Scaled() ? deliveredHeight() : frame_.height;
  damage_.Note(cut ? DamageKind::Truncated : DamageKind::Data,
               frame_.y + std::clamp(delivered, 0, rows - 1),
               cut ? "the bitstream ends early" : "the bitstream is damaged");
  throw ERR_READ;
}

// Alpha is the high byte of a pixel read as a 32-bit word.
static_assert(std::endian::native == std::endian::little);

void WebpReader::MakeFrameOpaque(uint8_t* pixels) const {
  // A scaled frame covers the canvas and is the whole delivered picture.
  const bool scaled = Scaled();
  const size_t stride = static_cast<size_t>(scaled ? deliveredWidth() : width()) * 4;
  const size_t lowest = scaled ? 0 : static_cast<size_t>(height() - frame_.y - frame_.height);
  const auto rowWords = static_cast<size_t>(scaled ? deliveredWidth() : frame_.width);
  const int32_t rows = scaled ? deliveredHeight() : frame_.height;
  for (int32_t r = 0; r < rows; ++r) {
    uint8_t* p =
        pixels + (lowest + static_cast<size_t>(r)) * stride + static_cast<size_t>(frame_.x) * 4;
    // Encoders store 255 where a picture uses no alpha, so a row is mostly only read: whole
    // words, so that both loops vectorise, and written only when some alpha is not 255.
    uint32_t all = 0xFF000000u;
    for (size_t x = 0; x < rowWords; ++x) {
      uint32_t pixel;
      std::memcpy(&pixel, p + 4 * x, 4);
      all &= pixel;
    }
    if ((all & 0xFF000000u) == 0xFF000000u) continue;
    for (size_t x = 0; x < rowWords; ++x) {
      uint32_t pixel;
      std::memcpy(&pixel, p + 4 * x, 4);
      pixel |= 0xFF000000u;
      std::memcpy(p + 4 * x, &pixel, 4);
    }
  }
}

}  // namespace vx

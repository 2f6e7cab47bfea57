#include "webgif/codec/gif_reader.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/checked.h"
#include "core/errors.h"

namespace vx {

namespace {

// giflib's reader: a short count makes it report the file as cut.
int ReadFromFile(GifFileType* gif, GifByteType* buffer, int length) {
  const int32_t n = static_cast<BufferedFile*>(gif->UserData)->Read(buffer, length);
  return n < 0 ? 0 : n;
}

// The file row of the i-th line that the frame delivers: the four interlace passes start at
// rows 0, 4, 2, 1 and step 8, 8, 4, 2.
int32_t InterlacedRow(int32_t line, int32_t height) {
  static constexpr int32_t kStart[4] = {0, 4, 2, 1};
  static constexpr int32_t kStep[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    const int32_t rows =
        kStart[pass] < height ? (height - kStart[pass] + kStep[pass] - 1) / kStep[pass] : 0;
    if (line < rows) return kStart[pass] + line * kStep[pass];
    line -= rows;
  }
  return -1;  // not reached: a frame delivers exactly height lines
}

// The line (in delivery order) that carries file row row of an interlaced frame.
int32_t InterlacedLine(int32_t row, int32_t height) {
  static constexpr int32_t kStart[4] = {0, 4, 2, 1};
  static constexpr int32_t kStep[4] = {8, 8, 4, 2};
  int32_t line = 0;
  for (int pass = 0; pass < 4; ++pass) {
    if (row >= kStart[pass] && (row - kStart[pass]) % kStep[pass] == 0)
      return line + (row - kStart[pass]) / kStep[pass];
    line += kStart[pass] < height ? (height - kStart[pass] + kStep[pass] - 1) / kStep[pass] : 0;
  }
  return line;
}

constexpr int64_t kPixelsPerDataByte = 8 / 2 * 4096;

// Reads and drops count bytes; false when the file ends first.
bool Skip(BufferedFile& file, int32_t count) {
  uint8_t scratch[768];
  while (count > 0) {
    const int32_t chunk = count < 768 ? count : 768;
    if (file.Read(scratch, chunk) != chunk) return false;
    count -= chunk;
  }
  return true;
}

// Skips a run of data sub-blocks up to its terminator; false when the file ends first.
bool SkipSubBlocks(BufferedFile& file) {
  for (;;) {
    uint8_t size = 0;
    if (file.Read(&size, 1) != 1) return false;
    if (size == 0) return true;
    if (!Skip(file, size)) return false;
  }
}

// The bytes of a colour table that a packed field announces, 0 when it has none.
int32_t ColorTableBytes(uint8_t packed) {
  return (packed & 0x80) != 0 ? 3 << ((packed & 7) + 1) : 0;
}

// The image descriptors from the start of the file to its trailer or its damage.
int32_t CountImageDescriptors(BufferedFile& file) {
  if (file.Seek(0, SEEK_SET) != 0) throw ERR_READ;
  uint8_t head[13];
  if (file.Read(head, 13) != 13 || !Skip(file, ColorTableBytes(head[10]))) return 0;
  int32_t count = 0;
  for (;;) {
    uint8_t introducer = 0;
    if (file.Read(&introducer, 1) != 1) return count;
    if (introducer == 0x2C) {
      uint8_t descriptor[10];  // the nine descriptor bytes, then past the table the code size
      if (file.Read(descriptor, 9) != 9) return count;
      ++count;
      if (!Skip(file, ColorTableBytes(descriptor[8])) || file.Read(descriptor + 9, 1) != 1 ||
          !SkipSubBlocks(file))
        return count;
    } else if (introducer == 0x21) {
      uint8_t label = 0;
      if (file.Read(&label, 1) != 1 || !SkipSubBlocks(file)) return count;
    } else {
      return count;  // the trailer, or bytes that are no block
    }
  }
}

}  // namespace

GifReader::~GifReader() { Close(); }

int32_t GifReader::FrameCount() {
  if (frames_ > 0) return frames_;
  if (!file_) throw ERR_BAD_ARGUMENT;
  const int64_t position = file_->Seek(0, SEEK_CUR);
  if (position < 0) throw ERR_READ;
  int32_t count = 0;
  try {
    count = CountImageDescriptors(*file_);
  } catch (...) {
    file_->Seek(position, SEEK_SET);
    throw;
  }
  if (file_->Seek(position, SEEK_SET) != position) throw ERR_READ;
  frames_ = count > 1 ? count : 1;
  return frames_;
}

void GifReader::Close() {
  if (gif_ != nullptr) {
    int error = 0;
    (void)DGifCloseFile(gif_, &error);
    gif_ = nullptr;
  }
  file_.reset();
}

void GifReader::Open(const char16_t* fileName) {
  Close();
  transparentIndex_ = -1;
  decoded_ = false;
  cannotFill_ = false;
  frames_ = 0;
  file_ = BufferedFile::Open(fileName, FILE_READ);
  if (!file_) throw ERR_OPEN;
  int error = 0;
  gif_ = DGifOpen(file_.get(), &ReadFromFile, &error);
  if (gif_ == nullptr) throw error == D_GIF_ERR_NOT_ENOUGH_MEM ? ERR_NO_MEMORY : ERR_BAD_FORMAT;
  if (gif_->SWidth < 0 || gif_->SHeight < 0) throw ERR_BAD_FORMAT;
  ReadToFirstFrame();
  CheckFrame();
  BuildPalette();
  const GifImageDesc& frame = gif_->Image;
  // Both fit in 17 bits: sums of two 16-bit fields.
  const int32_t canvasWidth = std::max(gif_->SWidth, frame.Left + frame.Width);
  const int32_t canvasHeight = std::max(gif_->SHeight, frame.Top + frame.Height);
  CheckDataCanFill(int64_t{canvasWidth} * canvasHeight);
  const bool covers = frame.Left == 0 && frame.Top == 0 && frame.Width == canvasWidth &&
                      frame.Height == canvasHeight;
  SetPicture(canvasWidth, canvasHeight, transparentIndex_ >= 0 || !covers ? 8 : 0);
}

void GifReader::ReadToFirstFrame() {
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif_, &type) != GIF_OK) throw ERR_BAD_FORMAT;
    if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif_) != GIF_OK) {
        throw gif_->Error == D_GIF_ERR_NOT_ENOUGH_MEM ? ERR_NO_MEMORY : ERR_BAD_FORMAT;
      }
      return;
    }
    if (type != EXTENSION_RECORD_TYPE) throw ERR_BAD_FORMAT;  // the trailer: no frame at all
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif_, &code, &block) != GIF_OK) throw ERR_BAD_FORMAT;
    SkipExtension(code, block);
  }
}

void GifReader::SkipExtension(int code, const uint8_t* block) {
  // A later control block replaces an earlier one; a malformed one says nothing.
  if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
    GraphicsControlBlock control;
    if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
      transparentIndex_ = control.TransparentColor;
    }
  }
  GifByteType* next = nullptr;
  do {
    if (DGifGetExtensionNext(gif_, &next) != GIF_OK) throw ERR_BAD_FORMAT;
  } while (next != nullptr);
}

void GifReader::CheckFrame() const {
  const GifImageDesc& frame = gif_->Image;
  if (frame.Left < 0 || frame.Top < 0 || frame.Width <= 0 || frame.Height <= 0 ||
      frame.Left > 0xFFFF || frame.Top > 0xFFFF || frame.Width > 0xFFFF || frame.Height > 0xFFFF)
    throw ERR_BAD_FORMAT;
  if (frame.ColorMap == nullptr && gif_->SColorMap == nullptr) throw ERR_UNSUPPORTED;
}

void GifReader::CheckDataCanFill(int64_t canvasPixels) {
  const int64_t at = file_->Seek(0, SEEK_CUR);
  const int64_t end = file_->Seek(0, SEEK_END);
  if (at < 0 || end < at || file_->Seek(at, SEEK_SET) != at) throw ERR_READ;
  cannotFill_ = (end - at) * kPixelsPerDataByte < canvasPixels;
  if (!cannotFill_) return;
  const GifImageDesc& frame = gif_->Image;
  damage_.Note(
      DamageKind::Truncated, 0,
      CannotFillText(static_cast<uint64_t>(end), std::max(gif_->SWidth, frame.Left + frame.Width),
                     std::max(gif_->SHeight, frame.Top + frame.Height)));
}

int32_t GifReader::FirstRowNotDelivered(int32_t line) const {
  const GifImageDesc& frame = gif_->Image;
  if (!frame.Interlace) return frame.Top + line;
  for (int32_t row = 0; row < frame.Height; ++row) {
    if (InterlacedLine(row, frame.Height) >= line) return frame.Top + row;
  }
  return frame.Top + frame.Height - 1;  // not reached: some row is on a later line
}

void GifReader::BuildPalette() {
  const ColorMapObject* map =
      gif_->Image.ColorMap != nullptr ? gif_->Image.ColorMap : gif_->SColorMap;
  const int count = map->ColorCount < 256 ? map->ColorCount : 256;
  // An index past the table is opaque black.
  for (auto& pixel : palette_) {
    pixel[0] = pixel[1] = pixel[2] = 0;
    pixel[3] = 255;
  }
  for (int i = 0; i < count; ++i) {
    const GifColorType& c = map->Colors[i];
    palette_[i][0] = c.Blue;
    palette_[i][1] = c.Green;
    palette_[i][2] = c.Red;
  }
  // The transparent index keeps its colour under alpha 0.
  if (transparentIndex_ >= 0 && transparentIndex_ < 256) palette_[transparentIndex_][3] = 0;
}

void GifReader::ReadImage(uint8_t* pixels) {
  if (gif_ == nullptr || pixels == nullptr) throw ERR_BAD_ARGUMENT;
  if (decoded_ || cannotFill_) throw ERR_READ;  // the frame's data has been read
  decoded_ = true;
  ClearAroundFrame(pixels);
  DecodeRows(pixels);
}

void GifReader::ClearAroundFrame(uint8_t* pixels) const {
  const GifImageDesc& frame = gif_->Image;
  const size_t stride = static_cast<size_t>(width()) * 4;
  // Buffer rows from the bottom: below the frame, the frame's rows, above it.
  const auto below = static_cast<size_t>(height() - frame.Top - frame.Height);
  const auto above = static_cast<size_t>(frame.Top);
  std::memset(pixels, 0, below * stride);
  std::memset(pixels + (below + static_cast<size_t>(frame.Height)) * stride, 0, above * stride);
  const auto left = static_cast<size_t>(frame.Left) * 4;
  const auto right = stride - left - static_cast<size_t>(frame.Width) * 4;
  if (left == 0 && right == 0) return;
  for (size_t r = below; r < below + static_cast<size_t>(frame.Height); ++r) {
    std::memset(pixels + r * stride, 0, left);
    std::memset(pixels + (r + 1) * stride - right, 0, right);
  }
}

void GifReader::DecodeRows(uint8_t* pixels) {
  const GifImageDesc& frame = gif_->Image;
  const size_t stride = static_cast<size_t>(width()) * 4;
  // A local copy, which the stores into the buffer cannot be taken to overwrite; each entry is
  // the four bytes of one pixel.
  uint32_t palette[256];
  std::memcpy(palette, palette_, sizeof palette);
  std::vector<GifPixelType> line(static_cast<size_t>(frame.Width));
  for (int32_t i = 0; i < frame.Height; ++i) {
    if (DGifGetLine(gif_, line.data(), frame.Width) != GIF_OK) {
      const int error = gif_->Error;
      const char* text = GifErrorString(error);
      damage_.Note(error == D_GIF_ERR_READ_FAILED ? DamageKind::Truncated : DamageKind::Data,
                   FirstRowNotDelivered(i), text != nullptr ? text : "the LZW data is damaged");
      throw ERR_READ;
    }
    const int32_t row = frame.Interlace ? InterlacedRow(i, frame.Height) : i;
    const auto bufferRow = static_cast<size_t>(height() - 1 - (frame.Top + row));
    uint8_t* out = pixels + bufferRow * stride + static_cast<size_t>(frame.Left) * 4;
    for (int32_t x = 0; x < frame.Width; ++x) std::memcpy(out + 4 * x, &palette[line[x]], 4);
  }
}

}  // namespace vx

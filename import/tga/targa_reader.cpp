/*
 * Checks a Targa header, then sets up the stream chain that yields its rows. Open has to come
 * first, because the header it stores steers every later step. ReadImage works through the file in
 * stored order, so its steps cannot be swapped: each leaves file_ where the next begins.
 */
#include "import/tga/targa_reader.h"

#include "core/pixel.h"
#include "import/tga/targa_decoder.h"
#include "import/tga/targa_metadata.h"
#include "import/tga/targa_rle_decoder.h"

namespace vx {

namespace {
constexpr FormatEntry kTargaFormats[] = {
    {TGA_32, 3},     {TGA_24, 3},     {TGA_16, 1},
    {TGA_8, 1},      {TGA_32_RLE, 1}, {TGA_24_RLE, 1},
    {TGA_16_RLE, 1}, {TGA_8_RLE, 1},  {FORMAT_UNSUPPORTED, 0},
};

// Picks the format code from image type and depth; both tables share one slot order. Type 10 at 24
// bits gives slot 2, hence TGA_24_RLE. Other types or depths, 15 bits included, throw.
FormatCode Classify(const TargaHeader& h) {
  static constexpr FormatCode kPlain[] = {TGA_8, TGA_16, TGA_24, TGA_32};
  static constexpr FormatCode kRle[] = {TGA_8_RLE, TGA_16_RLE, TGA_24_RLE, TGA_32_RLE};
  const bool plain = h.imageType >= 1 && h.imageType <= 3;
  const bool rle = h.imageType >= 9 && h.imageType <= 11;
  if (!plain && !rle) throw ERR_BAD_FORMAT;
  int slot = -1;
  switch (h.pixelDepth) {
    case 8:
      slot = 0;
      break;
    case 16:
      slot = 1;
      break;
    case 24:
      slot = 2;
      break;
    case 32:
      slot = 3;
      break;
    default:
      throw ERR_BAD_FORMAT;
  }
  return plain ? kPlain[slot] : kRle[slot];
}
}  // namespace

void TargaReader::Open(const char16_t* fileName) {
  file_ = std::make_unique<FileInputStream>(fileName);
  file_->Open(OpenMode::Read);
  ReadHeader();
}

void TargaReader::ReadHeader() {
  uint8_t bytes[kTargaHeaderSize] = {};
  ReadExactly(*file_, bytes, kTargaHeaderSize);
  const TargaHeader h = TargaHeader::Parse(bytes);
  if ((h.descriptor & TGA_DESC_INTERLEAVE) != 0) throw ERR_BAD_FORMAT;
  if (!IsReadableFormat(kTargaFormats, Classify(h))) throw ERR_UNSUPPORTED;
  // Stored only once the checks have passed, so a rejected file leaves header_ untouched.
  header_ = h;
  SetPicture(h.width, h.height, h.pixelDepth == 32 ? 8 : 0);
  facts_ = TargaFacts(h);
}

void TargaReader::ReadImage(uint8_t* pixels) {
  if (imported_) throw ERR_BAD_ARGUMENT;
  // Set before any work, so a read that throws cannot be repeated either.
  imported_ = true;
  SkipImageId();
  // Held here until the rows are read, since the decoder gets only a bare pointer.
  const std::unique_ptr<uint8_t[]> palette = ReadColorMap();
  InstallDecoders(palette.get());
  ReadRowsThroughHead(pixels, header_.topDown());
}

void TargaReader::SkipImageId() {
  if (header_.idLength == 0) return;
  // Counted from the file start: a 10-byte ID puts the next read at 28.
  file_->Seek(kTargaHeaderSize + header_.idLength, ORIGIN_BEGIN);
}

std::unique_ptr<uint8_t[]> TargaReader::ReadColorMap() {
  if (header_.colorMapType == 0) return nullptr;
  if (header_.colorMapType != 1) throw ERR_BAD_FORMAT;
  const int32_t bytes = static_cast<int32_t>(header_.colorMapBytes());
  std::unique_ptr<uint8_t[]> map(new uint8_t[static_cast<size_t>(bytes) + 1]);
  if (file_->Read(map.get(), bytes) != bytes) throw ERR_BAD_FORMAT;
  return map;
}

void TargaReader::InstallDecoders(const uint8_t* palette) {
  auto decoder = std::make_unique<TargaDecoder>();
  decoder->Initialize(header_, palette);
  // file_ is null from here on; the chain owns the stream, now positioned at the pixel data.
  std::unique_ptr<InputStream> source = std::move(file_);
  if (header_.runLength()) {
    source = std::make_unique<TargaRleDecoder>(header_.pixelBytes(), std::move(source));
  }
  chain_ = InputChain(std::move(decoder), std::move(source));
}

}  // namespace vx

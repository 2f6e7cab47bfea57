#include "import/bmp/bitmap_reader.h"

#include <climits>
#include <memory>
#include <new>

#include "import/bmp/bitmap_decoder.h"
#include "import/bmp/bitmap_metadata.h"
#include "import/bmp/bitmap_rle_decoder.h"

namespace vx {

const FormatEntry BitmapReader::kFormats[] = {
    {BMP_32, 1}, {BMP_24, 3}, {BMP_16, 1},    {BMP_8, 1},
    {BMP_4, 1},  {BMP_1, 1},  {BMP_8_RLE, 1}, {FORMAT_UNSUPPORTED, 0},
};

FormatCode BitmapReader::Classify(const BitmapInfoHeader& header) {
  switch (header.biBitCount) {
    case 1:
      return BMP_1;
    case 4:
      // RLE4 is not unpacked; reading it as plain rows would give a wrong picture.
      return header.biCompression == BMP_COMPRESSION_RLE4 ? FORMAT_UNSUPPORTED : BMP_4;
    case 8:
      if (header.biCompression == BMP_COMPRESSION_RGB) return BMP_8;
      if (header.biCompression == BMP_COMPRESSION_RLE8) return BMP_8_RLE;
      return FORMAT_UNSUPPORTED;
    case 16:
      return BMP_16;
    case 24:
      return BMP_24;
    case 32:
      return BMP_32;
    default:
      return FORMAT_UNSUPPORTED;
  }
}

void BitmapReader::Open(const char16_t* fileName) {
  file_ = std::make_unique<FileInputStream>(fileName);
  file_->Open(OpenMode::Read);
  ReadHeaders();
  SetPicture(header_.biWidth, header_.biHeight, header_.biBitCount == 32 ? 8 : 0);
  facts_ = BitmapFacts(header_);
  metadata_.resolution = BitmapResolution(header_);
}

void BitmapReader::ReadHeaders() {
  uint8_t fileBytes[kBitmapFileHeaderSize];
  ReadExactly(*file_, fileBytes, kBitmapFileHeaderSize);
  const BitmapFileHeader file = BitmapFileHeader::Parse(fileBytes);
  if (file.bfType != kBitmapMagic) throw ERR_BAD_FORMAT;
  uint8_t infoBytes[kBitmapInfoHeaderSize] = {};
  ReadExactly(*file_, infoBytes, kBitmapInfoHeaderSize);
  header_ = BitmapInfoHeader::Parse(infoBytes);

  // The colour table follows the header as long as biSize says; a core header (or one that
  // runs past the end of the file) would be misread as an information header.
  fileSize_ = file_->Seek(0, ORIGIN_END);
  file_->Seek(kBitmapHeadersSize, ORIGIN_BEGIN);
  if (header_.biSize < kBitmapInfoHeaderSize) throw ERR_UNSUPPORTED;
  if (kBitmapFileHeaderSize + int64_t{header_.biSize} > fileSize_) throw ERR_UNSUPPORTED;
  if (header_.biHeight < 0) throw ERR_UNSUPPORTED;

  format_ = Classify(header_);
  if (!IsReadableFormat(kFormats, format_)) throw ERR_UNSUPPORTED;
  if (header_.biSize >= kBitmapV5HeaderSize) ReadEmbeddedProfile();
  if ((format_ == BMP_16 || format_ == BMP_32) &&
      header_.biCompression == BMP_COMPRESSION_BITFIELDS) {
    ReadMasks();
  }
  dataOffset_ = file.bfOffBits;
}

void BitmapReader::ReadEmbeddedProfile() {
  // A profile that cannot be read is no profile; the picture is read all the same.
  try {
    uint8_t v5[kBitmapV5HeaderSize];
    file_->Seek(kBitmapFileHeaderSize, ORIGIN_BEGIN);
    ReadExactly(*file_, v5, kBitmapV5HeaderSize);
    const auto span = BitmapEmbeddedProfile(v5, sizeof v5, fileSize_);
    if (span && span->size <= INT32_MAX) {
      Bytes profile(span->size);
      file_->Seek(span->offset, ORIGIN_BEGIN);
      ReadExactly(*file_, profile.data(), static_cast<int32_t>(span->size));
      metadata_.iccProfile = std::move(profile);
    }
  } catch (Errors) {
  } catch (const std::bad_alloc&) {
  }
  file_->Seek(kBitmapHeadersSize, ORIGIN_BEGIN);
}

void BitmapReader::ReadMasks() {
  // Red, green, blue follow a 40-byte header and sit at the same place inside a larger one;
  // only a header of 56 bytes or more has room for the alpha mask.
  uint8_t bytes[16] = {};
  const int32_t count = header_.biSize >= kBitmapHeaderWithAlphaMask ? 16 : 12;
  ReadExactly(*file_, bytes, count);
  masks_.red = LoadLe32(bytes);
  masks_.green = LoadLe32(bytes + 4);
  masks_.blue = LoadLe32(bytes + 8);
  masks_.alpha = LoadLe32(bytes + 12);
  if (!masks_.Valid()) throw ERR_UNSUPPORTED;
  hasMasks_ = true;
}

uint32_t BitmapReader::ReadPalette(uint8_t (&palette)[256 * 4]) {
  const uint32_t bits = header_.biBitCount;
  if (header_.biClrUsed == 0) header_.biClrUsed = 1u << bits;
  const int64_t tableStart = kBitmapFileHeaderSize + int64_t{header_.biSize};
  const int64_t tableEnd = tableStart + int64_t{header_.biClrUsed} * 4;
  // A table the file cannot hold is a short read; checking first avoids allocating it.
  if (tableEnd > fileSize_) throw ERR_READ;
  const uint32_t kept = header_.biClrUsed < 256 ? header_.biClrUsed : 256;
  file_->Seek(tableStart, ORIGIN_BEGIN);
  ReadExactly(*file_, palette, static_cast<int32_t>(kept * 4));
  return kept;
}

void BitmapReader::ReadImage(uint8_t* pixels) {
  // The chain's head and position are the decoder's after one import.
  if (imported_) throw ERR_READ;
  imported_ = true;
  // An empty picture has no rows to read; the decoder's row buffer is not worth allocating.
  BitmapRowStride(header_.biBitCount, header_.biWidth);
  if (header_.biWidth == 0 || header_.biHeight == 0) return;
  uint8_t palette[256 * 4] = {};
  uint32_t paletteCount = 0;
  const bool paletted = header_.biBitCount <= 8;
  if (paletted) paletteCount = ReadPalette(palette);
  file_->Seek(dataOffset_, ORIGIN_BEGIN);
  auto decoder = std::make_unique<BitmapDecoder>();
  decoder->Initialize(header_, paletted ? palette : nullptr, paletteCount,
                      hasMasks_ ? &masks_ : nullptr);
  std::unique_ptr<InputStream> source = std::move(file_);
  if (format_ == BMP_8_RLE) source = std::make_unique<BitmapRleDecoder>(std::move(source));
  chain_ = InputChain(std::move(decoder), std::move(source));
  ReadRowsThroughHead(pixels, false);
}

}  // namespace vx

/*
 * Reads the tags of libtiff's current page into a TiffLayout and throws when one is missing or
 * describes pixels the decoding loops could not handle. DescribeLayout runs the steps on one
 * layout, and their order matters: the colour model fixes how many samples carry colour, the
 * sample check builds on that, alpha on both, and the palette and chunk sizes on the checked bits
 * and counts. FactsOf and AlphaDepthOf work from the finished layout without asking libtiff again.
 */
#include "tiff/codec/tiff_layout.h"

#include <limits>

#include "core/checked.h"
#include "core/errors.h"

namespace vx {

namespace {

// A quarter of the int32_t range, so that the byte count of a row of 4-byte pixels still fits:
// 536870911 * 4 = 2147483644.
constexpr uint32_t kMaxSide = std::numeric_limits<int32_t>::max() / 4;
constexpr uint16_t kMaxSamples = 32;

// A throw means the tag is absent and has no default either. The tag has to be one that libtiff
// returns as uint16_t, since the variadic call writes through the pointer unchecked.
uint16_t Defaulted16(TIFF* tif, uint32_t tag) {
  uint16_t v = 0;
  if (TIFFGetFieldDefaulted(tif, tag, &v) != 1) throw ERR_BAD_FORMAT;
  return v;
}

uint32_t Required32(TIFF* tif, uint32_t tag) {
  uint32_t v = 0;
  if (TIFFGetField(tif, tag, &v) != 1) throw ERR_BAD_FORMAT;
  return v;
}

void SetModel(TIFF* tif, uint16_t photometric, uint16_t compression, TiffLayout& l) {
  switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
      l.model = ColourModel::Gray;
      l.minIsWhite = photometric == PHOTOMETRIC_MINISWHITE;
      l.colourSamples = 1;
      return;
    case PHOTOMETRIC_RGB:
      l.colourSamples = 3;
      return;
    case PHOTOMETRIC_PALETTE:
      l.model = ColourModel::Palette;
      l.colourSamples = 1;
      return;
    case PHOTOMETRIC_SEPARATED:
      if (Defaulted16(tif, TIFFTAG_INKSET) != INKSET_CMYK) throw ERR_UNSUPPORTED;
      l.model = ColourModel::Cmyk;
      l.colourSamples = 4;
      return;
    // The colour mode is a setting of the handle, not of the file. It has to be made before
    // SetChunks asks for sizes, because it changes the row size libtiff reports for subsampled
    // pages.
    case PHOTOMETRIC_YCBCR:
      // libtiff's JPEG codec converts YCbCr itself; other YCbCr pages stay subsampled.
      if (compression != COMPRESSION_JPEG ||
          TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB) != 1) {
        throw ERR_UNSUPPORTED;
      }
      l.jpegYCbCr = true;
      l.colourSamples = 3;
      return;
    default:
      throw ERR_UNSUPPORTED;
  }
}

void SetSamples(TIFF* tif, TiffLayout& l) {
  const uint16_t bits = Defaulted16(tif, TIFFTAG_BITSPERSAMPLE);
  const uint16_t format = Defaulted16(tif, TIFFTAG_SAMPLEFORMAT);
  const uint16_t samples = Defaulted16(tif, TIFFTAG_SAMPLESPERPIXEL);
  // Floating point passes only at 32 bits and for grey or RGB; the row converter reads exactly 4
  // bytes for each such sample.
  if (format == SAMPLEFORMAT_IEEEFP) {
    if (bits != 32 || l.model == ColourModel::Palette || l.model == ColourModel::Cmyk)
      throw ERR_UNSUPPORTED;
    l.floating = true;
  } else if (format != SAMPLEFORMAT_UINT ||
             (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16)) {
    throw ERR_UNSUPPORTED;
  }
  if (l.model == ColourModel::Palette && bits > 8) throw ERR_UNSUPPORTED;
  if (samples < l.colourSamples || samples > kMaxSamples) throw ERR_UNSUPPORTED;
  l.bits = bits;
  l.samples = samples;
}

// The first extra sample is alpha when ExtraSamples says so; unspecified extras are not.
void SetAlpha(TIFF* tif, TiffLayout& l) {
  if (l.samples == l.colourSamples) return;
  uint16_t count = 0;
  uint16_t* types = nullptr;
  if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &count, &types) != 1 || count == 0 ||
      types == nullptr) {
    return;
  }
  if (types[0] == EXTRASAMPLE_ASSOCALPHA || types[0] == EXTRASAMPLE_UNASSALPHA) {
    // Extra samples follow the colour, so the index equals the colour's count: 3 for RGB, 1 for
    // grey or palette.
    l.alphaIndex = l.colourSamples;
    l.associated = types[0] == EXTRASAMPLE_ASSOCALPHA;
  }
}

uint8_t MapEntry(uint16_t v, bool eightBit) { return static_cast<uint8_t>(eightBit ? v : v >> 8); }

// libtiff's own reading takes the high byte of each 16-bit entry, and an old habit stores
// 8-bit values unscaled: a map whose entries all stay below 256 is taken as such.
void SetPalette(TIFF* tif, TiffLayout& l) {
  uint16_t* r = nullptr;
  uint16_t* g = nullptr;
  uint16_t* b = nullptr;
  if (TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) != 1 || !r || !g || !b) throw ERR_BAD_FORMAT;
  // SetSamples has held the bits to 8, so n is at most 256, the size of the array; a 4-bit page
  // fills 16 entries and leaves the rest zero.
  const size_t n = size_t{1} << l.bits;
  bool eightBit = true;
  for (size_t i = 0; i < n; ++i) eightBit = eightBit && r[i] < 256 && g[i] < 256 && b[i] < 256;
  for (size_t i = 0; i < n; ++i) {
    // Blue goes in the lowest byte and alpha in the highest: 16-bit entries r = 0xFFFF, g =
    // 0x8000, b = 0 give 0xFFFF8000.
    l.palette[i] = MapEntry(b[i], eightBit) | (uint32_t{MapEntry(g[i], eightBit)} << 8) |
                   (uint32_t{MapEntry(r[i], eightBit)} << 16) | 0xFF000000u;
  }
}

void SetChunks(TIFF* tif, TiffLayout& l) {
  // A single sample per pixel lies the same way in both arrangements, so it counts as contiguous.
  l.separate = Defaulted16(tif, TIFFTAG_PLANARCONFIG) == PLANARCONFIG_SEPARATE && l.samples > 1;
  if (l.jpegYCbCr && l.separate) throw ERR_UNSUPPORTED;
  l.tiled = TIFFIsTiled(tif) != 0;
  uint64_t chunk = 0;
  if (l.tiled) {
    l.tileWidth = Required32(tif, TIFFTAG_TILEWIDTH);
    l.tileHeight = Required32(tif, TIFFTAG_TILELENGTH);
    if (l.tileWidth == 0 || l.tileHeight == 0 || l.tileWidth > kMaxSide || l.tileHeight > kMaxSide)
      throw ERR_UNSUPPORTED;
    chunk = TIFFTileSize64(tif);
  } else {
    uint32_t rows = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows);
    l.tileWidth = static_cast<uint32_t>(l.width);
    l.tileHeight = rows == 0 || rows > static_cast<uint32_t>(l.height)
                       ? static_cast<uint32_t>(l.height)
                       : rows;
    // Contiguous strips are decoded a scanline at a time, so one row is what has to fit; separate
    // planes are held a whole strip at a time.
    chunk = l.separate ? TIFFVStripSize64(tif, l.tileHeight) : TIFFScanlineSize64(tif);
  }
  const uint64_t rows = l.tiled || l.separate ? l.tileHeight : 1;
  const uint64_t planes = l.separate ? static_cast<uint64_t>(l.UsedSamples()) : 1;
  // The chunk limit is tested before the product, which then stays small: at most 5 used planes of
  // 256 MiB. The last test refuses a chunk smaller than the rows worked out here, since the reader
  // steps through it by PlaneRowBytes.
  if (chunk == 0 || chunk > kMaxDecodedChunk || chunk * planes > kMaxDecodedBand ||
      chunk < l.PlaneRowBytes(l.tileWidth) * rows) {
    throw ERR_UNSUPPORTED;
  }
}

// Uncompressed samples take their room in the file: a page that claims more than the file
// holds is cut short, and refused before anything is read.
void CheckUncompressedSize(TIFF* tif, const TiffLayout& l, uint64_t fileSize) {
  if (Defaulted16(tif, TIFFTAG_COMPRESSION) != COMPRESSION_NONE) return;
  // Extras that the reader passes over count too, because they take room in the file: 1000 x 1000
  // pixels of four 8-bit samples need 4000000 bytes.
  const uint64_t planes = l.separate ? static_cast<uint64_t>(l.samples) : 1;
  const uint64_t bytes = CheckedMul<uint64_t>(
      CheckedMul<uint64_t>(l.PlaneRowBytes(static_cast<uint32_t>(l.width)), planes),
      static_cast<uint64_t>(l.height));
  if (bytes > fileSize) throw ERR_BAD_FORMAT;
}

}  // namespace

uint64_t TiffLayout::PlaneRowBytes(uint32_t pixels) const {
  const uint64_t perPixel = separate ? 1 : static_cast<uint64_t>(samples);
  // Rows end on a whole byte: 5 pixels of three 4-bit samples are 60 bits, and (60 + 7) / 8 = 8
  // bytes.
  return (uint64_t{pixels} * perPixel * static_cast<uint64_t>(bits) + 7) / 8;
}

TiffLayout DescribeLayout(TIFF* tif, uint64_t fileSize) {
  TiffLayout l;
  const uint32_t width = Required32(tif, TIFFTAG_IMAGEWIDTH);
  const uint32_t height = Required32(tif, TIFFTAG_IMAGELENGTH);
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) throw ERR_UNSUPPORTED;
  l.width = static_cast<int32_t>(width);
  l.height = static_cast<int32_t>(height);
  (void)ImageBufferBytes(l.width, l.height);
  const uint16_t compression = Defaulted16(tif, TIFFTAG_COMPRESSION);
  if (TIFFIsCODECConfigured(compression) != 1) throw ERR_UNSUPPORTED;
  l.compression = compression;
  uint16_t photometric = 0;
  if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 1) throw ERR_BAD_FORMAT;
  SetModel(tif, photometric, compression, l);
  SetSamples(tif, l);
  SetAlpha(tif, l);
  if (l.model == ColourModel::Palette) SetPalette(tif, l);
  SetChunks(tif, l);
  CheckUncompressedSize(tif, l, fileSize);
  return l;
}

ImageFacts FactsOf(const TiffLayout& l) {
  ImageFacts facts;
  facts.bitsPerChannel = l.bits;
  const bool alpha = l.alphaIndex >= 0;
  switch (l.model) {
    case ColourModel::Gray:
      facts.colorType = alpha ? ColorType::GrayAlpha : ColorType::Gray;
      break;
    case ColourModel::Palette:
      facts.colorType = ColorType::Palette;
      // The size of the index range, not the number of colours in use: 16 for 4 bits.
      facts.paletteEntries = 1 << l.bits;
      break;
    case ColourModel::Rgb:
      facts.colorType = alpha ? ColorType::Rgba : ColorType::Rgb;
      break;
    case ColourModel::Cmyk:
      facts.colorType = ColorType::Cmyk;
      break;
  }
  return facts;
}

int32_t AlphaDepthOf(const TiffLayout& l) { return l.alphaIndex >= 0 ? l.bits : 0; }

}  // namespace vx

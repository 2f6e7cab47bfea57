#include "tiff/codec/tiff_writer.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/errors.h"
#include "tiff/codec/tiff_exif.h"
#include "tiff/codec/tiff_file.h"

namespace vx {

namespace {

constexpr int32_t kJpegMaxSide = 65500;
constexpr uint64_t kStripTarget = 64 * 1024;
// Beyond this many bytes of samples (with room for LZW's growth on noise) the 32-bit offsets
// of classic TIFF might not reach the end.
constexpr uint64_t kClassicLimit = uint64_t{3} << 30;

constexpr uint16_t kDescriptiveAscii[] = {270, 271, 272, 305, 306, 315, 33432};

bool IsJpeg(const TiffSettings& s) { return s.compression == COMPRESSION_JPEG; }

void Set(bool ok) {
  if (!ok) throw ERR_WRITE;
}

void CheckArguments(int32_t width, int32_t height, const uint8_t* data, const TiffSettings& s) {
  if (width < 1 || height < 1 || data == nullptr || !IsWritableCompression(s.compression) ||
      (s.predictor != 0 && s.predictor != 1) || s.jpegQuality < 0 || s.jpegQuality > 100) {
    throw ERR_BAD_ARGUMENT;
  }
  if (IsJpeg(s) && (width > kJpegMaxSide || height > kJpegMaxSide)) throw ERR_BAD_ARGUMENT;
}

uint32_t RowsPerStrip(uint64_t rowBytes, bool jpeg) {
  uint64_t rows = std::max<uint64_t>(1, kStripTarget / rowBytes);
  // JPEG strips hold whole 16-row MCU bands of the 2 x 2 subsampled chroma.
  if (jpeg) rows = std::max<uint64_t>(16, rows / 16 * 16);
  return static_cast<uint32_t>(std::min<uint64_t>(rows, UINT32_MAX));
}

void SetLayout(TIFF* tif, int32_t width, int32_t height, const TiffSettings& s) {
  const bool jpeg = IsJpeg(s);
  const uint16_t samples = jpeg ? 3 : 4;
  Set(TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width)));
  Set(TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height)));
  Set(TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8));
  Set(TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples));
  Set(TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG));
  Set(TIFFSetField(tif, TIFFTAG_COMPRESSION, static_cast<uint16_t>(s.compression)));
  if (jpeg) {
    Set(TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR));
    Set(TIFFSetField(tif, TIFFTAG_JPEGQUALITY, std::max(1, s.jpegQuality)));
    Set(TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB));
  } else {
    Set(TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB));
    const uint16_t alpha[] = {EXTRASAMPLE_UNASSALPHA};
    Set(TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, alpha));
  }
  const bool predictable =
      s.compression == COMPRESSION_LZW || s.compression == COMPRESSION_ADOBE_DEFLATE;
  if (predictable && s.predictor != 0)
    Set(TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL));
  const uint64_t rowBytes = uint64_t{static_cast<uint32_t>(width)} * samples;
  Set(TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, RowsPerStrip(rowBytes, jpeg)));
}

// In inches when the density in dots per inch comes back as the same pixels per metre, as the
// JPEG writer decides, else in centimetres.
void SetResolution(TIFF* tif, const Resolution& r) {
  if (!r.Known()) return;
  const double x = std::round(r.xPixelsPerMeter * 0.0254);
  const double y = std::round(r.yPixelsPerMeter * 0.0254);
  const bool inches =
      std::lround(x / 0.0254) == r.xPixelsPerMeter && std::lround(y / 0.0254) == r.yPixelsPerMeter;
  const uint16_t unit = inches ? RESUNIT_INCH : RESUNIT_CENTIMETER;
  const double xv = inches ? x : r.xPixelsPerMeter / 100.0;
  const double yv = inches ? y : r.yPixelsPerMeter / 100.0;
  Set(TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, unit));
  Set(TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(xv)));
  Set(TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(yv)));
}

std::string AsciiValue(const DirectoryEntry& e) {
  const auto end = std::find(e.value.begin(), e.value.end(), uint8_t{0});
  return std::string(e.value.begin(), end);
}

// The block's orientation and descriptive tags become the page's own.
void SetDescriptiveTags(TIFF* tif, const Directory& first) {
  const int64_t orientation = first.FirstNumber(kTagOrientation);
  if (orientation >= 1 && orientation <= 8)
    Set(TIFFSetField(tif, TIFFTAG_ORIENTATION, static_cast<uint16_t>(orientation)));
  for (uint16_t tag : kDescriptiveAscii) {
    const DirectoryEntry* e = first.Find(tag);
    if (e == nullptr || e->type != TIFF_ASCII) continue;
    const std::string text = AsciiValue(*e);
    if (!text.empty()) Set(TIFFSetField(tif, tag, text.c_str()));
  }
}

// The EXIF and GPS directories go right after the header, ahead of the samples and the page's
// directory, which libtiff writes at the end of the file.
void WriteExif(TiffFile& file, const ExifParts& parts, const DirectoryFormat& format) {
  if (parts.exif.entries.empty() && parts.gps.entries.empty()) return;
  uint64_t exifAt = 0, gpsAt = 0;
  const uint64_t at = file.EvenEnd();
  file.WriteAt(at, WriteExifDirectories(parts, at, format, exifAt, gpsAt));
  if (exifAt != 0) Set(TIFFSetField(file.get(), TIFFTAG_EXIFIFD, exifAt));
  if (gpsAt != 0) Set(TIFFSetField(file.get(), TIFFTAG_GPSIFD, gpsAt));
}

// IPTC as Photoshop writes it: the datasets zero-padded to a whole number of 4-byte units.
// Where libtiff holds the tag as LONGs, the count is of those, and since it turns LONGs into the
// file's byte order the bytes are turned the other way first, to reach the file as they came;
// where it holds it as UNDEFINED (libtiff 4.5), the count is of bytes and nothing is turned.
void SetIptc(TIFF* tif, const Bytes& iptc) {
  if (iptc.empty()) return;
  std::vector<uint32_t> longs((iptc.size() + 3) / 4, 0);
  std::memcpy(longs.data(), iptc.data(), iptc.size());
  const TIFFField* field = TIFFFieldWithTag(tif, TIFFTAG_RICHTIFFIPTC);
  if (field == nullptr) throw ERR_WRITE;
  uint32_t count = static_cast<uint32_t>(longs.size() * 4);
  if (TIFFFieldDataType(field) == TIFF_LONG) {
    count = static_cast<uint32_t>(longs.size());
    if (TIFFIsByteSwapped(tif) != 0)
      TIFFSwabArrayOfLong(longs.data(), static_cast<tmsize_t>(longs.size()));
  }
  Set(TIFFSetField(tif, TIFFTAG_RICHTIFFIPTC, count, longs.data()));
}

void SetBlocks(TIFF* tif, const ImageMetadata& m) {
  if (!m.iccProfile.empty()) {
    Set(TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(m.iccProfile.size()),
                     m.iccProfile.data()));
  }
  if (!m.xmp.empty()) {
    Set(TIFFSetField(tif, TIFFTAG_XMLPACKET, static_cast<uint32_t>(m.xmp.size()), m.xmp.data()));
  }
  SetIptc(tif, m.iptc);
  SetResolution(tif, m.resolution);
}

void WriteRows(TIFF* tif, int32_t width, int32_t height, const uint8_t* data, bool alpha) {
  const size_t samples = alpha ? 4 : 3;
  std::vector<uint8_t> row(static_cast<size_t>(width) * samples);
  const size_t stride = static_cast<size_t>(width) * 4;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* in = data + static_cast<size_t>(height - 1 - y) * stride;
    uint8_t* out = row.data();
    for (int32_t x = 0; x < width; ++x, in += 4, out += samples) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      if (alpha) out[3] = in[3];
    }
    if (TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) != 1) throw ERR_WRITE;
  }
}

}  // namespace

bool IsWritableCompression(int32_t compression) {
  return compression == COMPRESSION_NONE || compression == COMPRESSION_LZW ||
         compression == COMPRESSION_JPEG || compression == COMPRESSION_ADOBE_DEFLATE ||
         compression == COMPRESSION_PACKBITS;
}

void WriteTiffFile(const char16_t* fileName, int32_t width, int32_t height, const uint8_t* data,
                   const TiffSettings& settings, const ImageMetadata* metadata) {
  CheckArguments(width, height, data, settings);
  const ImageMetadata none;
  const ImageMetadata& m = metadata != nullptr ? *metadata : none;
  ExifParts exif;
  if (!m.exif.empty() && !SplitExifBlock(m.exif, exif)) exif = ExifParts{};
  const uint64_t samples = uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height) *
                           (IsJpeg(settings) ? 3 : 4);
  // Written in the block's byte order, which its maker notes may rely on.
  const DirectoryFormat format{exif.first.order, samples + samples / 2 > kClassicLimit};
  TiffFile file = TiffFile::OpenForWriting(fileName, format.big, format.order);
  TIFF* tif = file.get();
  SetLayout(tif, width, height, settings);
  SetBlocks(tif, m);
  SetDescriptiveTags(tif, exif.first);
  WriteExif(file, exif, format);
  WriteRows(tif, width, height, data, !IsJpeg(settings));
  file.Finish();
}

}  // namespace vx

// libtiff called directly, as the floor of the TIFF benchmarks: its own scanline loops between a
// file and the image buffer (blue, green, red, alpha; rows bottom-up), with no more work than
// the byte order of the pixels asks.
#pragma once

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace vxbench {

// Writes side x side pixels as 8-bit RGB (samples 3) or RGBA with unassociated alpha (4), a
// scanline at a time, in strips of about 64 KiB. False when libtiff fails.
inline bool LibtiffWrite(const std::string& path, const uint8_t* bgra, uint32_t side,
                         uint16_t compression, bool predictor, uint16_t samples) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (tif == nullptr) return false;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, side);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, side);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  if (samples == 4) {
    const uint16_t alpha[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, alpha);
  }
  if (predictor) TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::max<uint32_t>(1, 65536 / (side * samples)));
  std::vector<uint8_t> row(static_cast<size_t>(side) * samples);
  bool ok = true;
  for (uint32_t y = 0; y < side && ok; ++y) {
    const uint8_t* in = bgra + static_cast<size_t>(side - 1 - y) * side * 4;
    uint8_t* out = row.data();
    if (samples == 4) {
      for (uint32_t x = 0; x < side; ++x, in += 4, out += 4) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        out[3] = in[3];
      }
    } else {
      for (uint32_t x = 0; x < side; ++x, in += 4, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
      }
    }
    ok = TIFFWriteScanline(tif, row.data(), y, 0) == 1;
  }
  ok = TIFFFlush(tif) == 1 && ok;
  TIFFClose(tif);
  return ok;
}

// Reads a side x side 8-bit RGB file into the image buffer, a scanline at a time.
inline bool LibtiffReadRgb(const std::string& path, uint8_t* bgra, uint32_t side) {
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (tif == nullptr) return false;
  std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(tif)));
  bool ok = row.size() >= static_cast<size_t>(side) * 3;
  for (uint32_t y = 0; y < side && ok; ++y) {
    ok = TIFFReadScanline(tif, row.data(), y, 0) == 1;
    const uint8_t* in = row.data();
    uint8_t* out = bgra + static_cast<size_t>(side - 1 - y) * side * 4;
    for (uint32_t x = 0; x < side; ++x, in += 3, out += 4) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = 255;
    }
  }
  TIFFClose(tif);
  return ok;
}

}  // namespace vxbench

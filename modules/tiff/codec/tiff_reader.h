// TiffReader: reads the first page of a TIFF or BigTIFF file through libtiff into the image
// buffer: strips or tiles, contiguous or separate planes, any compression libtiff decodes,
// bilevel, grey, palette, RGB, RGBA (alpha associated or not) and CMYK pages of 1 to 16 bits
// per sample, and 32-bit floating point grey and RGB. Pixels come as the file stores them; the
// Orientation tag is reported through the EXIF block's orientation, as the other readers
// report EXIF's, for the host to turn.
#pragma once

#include <optional>

#include "import/image_reader.h"
#include "tiff/codec/tiff_file.h"
#include "tiff/codec/tiff_layout.h"

namespace vx {

class TiffReader : public ImageReader {
 public:
  static constexpr bool kStatesMetadata = true;
  // Its frames are a document's pages.
  static constexpr bool kCountsPages = true;

  // Opens the file and checks the first page's layout before any pixel memory exists, and
  // finds its metadata: the colour profile, XMP, the EXIF block (built from the page, see
  // tiff/codec/tiff_exif.h), the resolution, the IPTC bytes and the number of pages.
  // Throws ERR_OPEN, ERR_BAD_FORMAT (no TIFF file, or a damaged first directory),
  // ERR_UNSUPPORTED (a layout outside the above, or sizes beyond the reader's limits).
  void Open(const char16_t* fileName) override;

  // Throws ERR_READ for samples that cannot be decoded and on a second call, ERR_NO_MEMORY. The
  // damage notes what libtiff met: the row from which a strip or tile was cut short or damaged
  // (also where the JPEG codec filled in what it could not decode), else the first fault it
  // went past.
  void ReadImage(uint8_t* pixels) override;

  // Directories in the file, the first page's included.
  int32_t pageCount() const { return pageCount_; }
  // The same, for the importer's frames interface.
  int32_t FrameCount() const { return pageCount_; }
  // The first page's IPTC tag as the file holds it; empty when it has none. The metadata's IPTC
  // is this, or the datasets of the page's Photoshop resources where this is no whole record.
  const Bytes& iptc() const { return iptc_; }
  // What libtiff warned of and failed with so far, for a damage report.
  const TiffMessages& messages() const;

 private:
  // How many errors and warnings libtiff had said.
  struct Said {
    size_t errors = 0;
    size_t warnings = 0;
  };

  void ReadMetadata();
  void ReadScanlines(uint8_t* pixels);
  void ReadChunks(uint8_t* pixels);
  Said SaidSoFar() const;
  bool DecoderComplained(const Said& before) const;
  void NoteLoss(int32_t row, uint32_t strile, const Said& before);
  void NotePassedFaults();

  std::optional<TiffFile> file_;
  TiffLayout layout_;
  int32_t pageCount_ = 0;
  Bytes iptc_;
  bool read_ = false;
};

}  // namespace vx

#include "tiff/codec/tiff_reader.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/errors.h"
#include "core/metadata/iptc_block.h"
#include "tiff/codec/tiff_exif.h"
#include "tiff/codec/tiff_row_converter.h"

namespace vx {

namespace {

constexpr uint16_t kTagXmp = 700;
constexpr uint16_t kTagIptc = 33723;
constexpr uint16_t kTagPhotoshop = 34377;
constexpr uint16_t kTagIccProfile = 34675;

// The first directory's entries that the metadata comes from; the others (strip offsets and
// the like, which may be large) are not read.
bool MetadataTag(uint16_t tag) {
  switch (tag) {
    case 270:
    case 271:
    case 272:
    case kTagOrientation:
    case 282:
    case 283:
    case 296:
    case 305:
    case 306:
    case 315:
    case 33432:
    case kTagXmp:
    case kTagIptc:
    case kTagPhotoshop:
    case kTagIccProfile:
    case kTagExifDirectory:
    case kTagGpsDirectory:
      return true;
    default:
      return false;
  }
}

constexpr DirectoryLimits kPageLimits{4096, size_t{16} << 20, &MetadataTag};

Bytes ValueOf(const Directory& page, uint16_t tag) {
  const DirectoryEntry* e = page.Find(tag);
  return e != nullptr ? e->value : Bytes();
}

// Pixels per metre from a density in pixels per unit; 0 when it does not make one.
int32_t PerMetre(float density, double metresPerUnit) {
  const double v = static_cast<double>(density) / metresPerUnit;
  if (!std::isfinite(v) || v < 0.5 || v > std::numeric_limits<int32_t>::max()) return 0;
  return static_cast<int32_t>(std::lround(v));
}

Resolution ResolutionOf(TIFF* tif) {
  float x = 0, y = 0;
  uint16_t unit = RESUNIT_INCH;
  if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) != 1 ||
      TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y) != 1) {
    return {};
  }
  TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  double metresPerUnit = 0;
  if (unit == RESUNIT_INCH) {
    metresPerUnit = 0.0254;
  } else if (unit == RESUNIT_CENTIMETER) {
    metresPerUnit = 0.01;
  } else {
    return {};  // an aspect ratio alone
  }
  Resolution r{PerMetre(x, metresPerUnit), PerMetre(y, metresPerUnit)};
  return r.Known() ? r : Resolution{};
}

// libtiff names each private tag it does not know; that is no fault of the file.
bool SaysAFault(const std::string& warning) {
  return warning.find("Unknown field with tag") == std::string::npos;
}

}  // namespace

void TiffReader::Open(const char16_t* fileName) {
  file_.reset();
  read_ = false;
  file_.emplace(TiffFile::OpenForReading(fileName));
  layout_ = DescribeLayout(file_->get(), file_->source().Size());
  facts_ = FactsOf(layout_);
  ReadMetadata();
  const tdir_t pages = TIFFNumberOfDirectories(file_->get());
  pageCount_ = pages == 0 ? 1 : static_cast<int32_t>(std::min<uint64_t>(pages, INT32_MAX));
  SetPicture(layout_.width, layout_.height, AlphaDepthOf(layout_));
  NotePassedFaults();
}

// What libtiff complained of and went past, every pixel read so far still the file's own.
void TiffReader::NotePassedFaults() {
  const TiffMessages& said = messages();
  if (!said.errors.empty()) {
    damage_.Note(DamageKind::Recovered, -1, said.errors.front());
    return;
  }
  for (const std::string& warning : said.warnings) {
    if (!SaysAFault(warning)) continue;
    damage_.Note(DamageKind::Recovered, -1, warning);
    return;
  }
}

// The rows from row on are lost with strile, the strip or tile being decoded: cut short when
// its bytes run past the end of the file, damaged otherwise. libtiff's first words since the
// read began say what it met.
void TiffReader::NoteLoss(int32_t row, uint32_t strile, const Said& before) {
  TIFF* tif = file_->get();
  const uint64_t offset = TIFFGetStrileOffset(tif, strile);
  const uint64_t bytes = TIFFGetStrileByteCount(tif, strile);
  const uint64_t size = file_->source().Size();
  const bool cut = offset > size || bytes > size - offset;
  const TiffMessages& said = messages();
  std::string text = cut ? "the data ends inside a strip or tile" : "a strip or tile is damaged";
  if (said.errors.size() > before.errors) {
    text = said.errors[before.errors];
  } else if (said.warnings.size() > before.warnings) {
    text = said.warnings[before.warnings];
  }
  damage_.Note(cut ? DamageKind::Truncated : DamageKind::Data, row, text);
}

TiffReader::Said TiffReader::SaidSoFar() const {
  return {messages().errors.size(), messages().warnings.size()};
}

// libtiff's JPEG codec passes libjpeg's complaints on as warnings and fills what it could not
// decode: a new one while a row was read means the rows from there on are not the file's.
bool TiffReader::DecoderComplained(const Said& before) const {
  if (layout_.compression != COMPRESSION_JPEG && layout_.compression != COMPRESSION_OJPEG)
    return false;
  return messages().warnings.size() > before.warnings;
}

void TiffReader::ReadMetadata() {
  metadata_ = ImageMetadata{};
  iptc_.clear();
  metadata_.resolution = ResolutionOf(file_->get());
  ByteSource& source = file_->source();
  DirectoryFormat format;
  uint64_t first = 0;
  Directory page;
  if (!ReadTiffHeader(source, format, first) ||
      !ReadDirectory(source, first, format, kPageLimits, page)) {
    return;  // libtiff read the directory; metadata that cannot be read again is absent
  }
  metadata_.iccProfile = ValueOf(page, kTagIccProfile);
  metadata_.xmp = ValueOf(page, kTagXmp);
  iptc_ = ValueOf(page, kTagIptc);
  metadata_.iptc = iptc_;
  // ImageMagick cuts the IPTC tag to a quarter where libtiff holds it as bytes, and keeps the
  // whole in its Photoshop resources, as Photoshop does.
  if (!IptcReadable(metadata_.iptc)) {
    const Bytes photoshop = ValueOf(page, kTagPhotoshop);
    const Bytes datasets = IptcFromPhotoshop(photoshop.data(), photoshop.size());
    if (!datasets.empty()) metadata_.iptc = datasets;
  }
  metadata_.exif = ExifBlockOfPage(source, format, page);
}

const TiffMessages& TiffReader::messages() const {
  static const TiffMessages kNone;
  return file_ ? file_->messages() : kNone;
}

void TiffReader::ReadImage(uint8_t* pixels) {
  if (!file_ || pixels == nullptr) throw ERR_BAD_ARGUMENT;
  if (read_) throw ERR_READ;
  read_ = true;
  if (layout_.tiled || layout_.separate) {
    ReadChunks(pixels);
  } else {
    ReadScanlines(pixels);
  }
  NotePassedFaults();
}

// Contiguous strips, a row at a time as libtiff decodes them: no strip is held whole.
void TiffReader::ReadScanlines(uint8_t* pixels) {
  TIFF* tif = file_->get();
  std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize64(tif)));
  TiffRowConverter converter(layout_);
  for (int32_t y = 0; y < layout_.height; ++y) {
    const Said before = SaidSoFar();
    const bool read = TIFFReadScanline(tif, row.data(), static_cast<uint32_t>(y), 0) == 1;
    if (!read || DecoderComplained(before))
      NoteLoss(y, TIFFComputeStrip(tif, static_cast<uint32_t>(y), 0), before);
    if (!read) throw ERR_READ;
    converter.Convert(row.data(), static_cast<uint32_t>(layout_.width),
                      RowAt(pixels, layout_.height - 1 - y));
  }
}

// Tiles, or strips of separate planes: each band of rows is decoded whole, one chunk per
// used plane, then converted row by row.
void TiffReader::ReadChunks(uint8_t* pixels) {
  TIFF* tif = file_->get();
  const TiffLayout& l = layout_;
  const uint32_t planes = l.separate ? static_cast<uint32_t>(l.UsedSamples()) : 1;
  const auto chunkBytes = static_cast<size_t>(l.tiled ? TIFFTileSize64(tif) : TIFFStripSize64(tif));
  const auto rowBytes = static_cast<size_t>(l.PlaneRowBytes(l.tileWidth));
  std::vector<uint8_t> chunks(chunkBytes * planes);
  std::vector<const uint8_t*> rows(planes);
  TiffRowConverter converter(l);
  const auto width = static_cast<uint32_t>(l.width);
  const auto height = static_cast<uint32_t>(l.height);
  for (uint32_t y0 = 0; y0 < height; y0 += l.tileHeight) {
    const uint32_t bandRows = std::min(l.tileHeight, height - y0);
    for (uint32_t x0 = 0; x0 < width; x0 += l.tileWidth) {
      const uint32_t count = std::min(l.tileWidth, width - x0);
      const size_t needed = rowBytes * (l.tiled ? l.tileHeight : bandRows);
      for (uint32_t p = 0; p < planes; ++p) {
        uint8_t* chunk = chunks.data() + p * chunkBytes;
        const auto sample = static_cast<uint16_t>(l.separate ? p : 0);
        const uint32_t strile =
            l.tiled ? TIFFComputeTile(tif, x0, y0, 0, sample) : TIFFComputeStrip(tif, y0, sample);
        const Said before = SaidSoFar();
        const tmsize_t got =
            l.tiled ? TIFFReadEncodedTile(tif, strile, chunk, static_cast<tmsize_t>(chunkBytes))
                    : TIFFReadEncodedStrip(tif, strile, chunk, static_cast<tmsize_t>(chunkBytes));
        const bool read = got >= 0 && static_cast<size_t>(got) >= needed;
        if (!read || DecoderComplained(before)) NoteLoss(static_cast<int32_t>(y0), strile, before);
        if (!read) throw ERR_READ;
      }
      for (uint32_t r = 0; r < bandRows; ++r) {
        uint8_t* out = RowAt(pixels, l.height - 1 - static_cast<int32_t>(y0 + r)) + size_t{x0} * 4;
        for (uint32_t p = 0; p < planes; ++p)
          rows[p] = chunks.data() + p * chunkBytes + r * rowBytes;
        if (l.separate) {
          converter.ConvertPlanes(rows.data(), count, out);
        } else {
          converter.Convert(rows[0], count, out);
        }
      }
    }
  }
}

}  // namespace vx

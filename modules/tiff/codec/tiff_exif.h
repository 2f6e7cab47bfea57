// The EXIF block of a TIFF page and back. A TIFF file keeps its EXIF data as directories of
// its own (the EXIF and GPS directories that its first directory points to) beside the
// image's tags, Orientation and the resolution among them. The block that importers hand out
// is a TIFF structure by itself, so the reader builds one: a first directory with the page's
// descriptive tags (description, make, model, orientation, resolution, software, date, artist,
// copyright) and the pointers to copies of the EXIF directory (with its interoperability
// directory) and the GPS directory, every entry with its bytes as the file holds them. The
// writer splits a block the other way.
#pragma once

#include <cstdint>

#include "tiff/codec/tiff_directory.h"

namespace vx {

inline constexpr uint16_t kTagOrientation = 274;
inline constexpr uint16_t kTagExifDirectory = 34665;
inline constexpr uint16_t kTagGpsDirectory = 34853;
inline constexpr uint16_t kTagInteropDirectory = 40965;

// The largest block built: what one JPEG segment holds, so that the block travels on into JPEG
// files too. Entries that do not fit are left out, the largest first.
inline constexpr size_t kMaxExifBlock = 65000;

// The block for the page whose first directory is page, in the file's byte order; empty when
// the page has neither EXIF nor GPS directory and no orientation other than 1.
Bytes ExifBlockOfPage(ByteSource& file, const DirectoryFormat& format, const Directory& page);

// A block's parts as a TIFF writer stores them.
struct ExifParts {
  Directory first;    // the block's first directory, its pointers left out
  Directory exif;     // empty when the block has none
  Directory gps;      // likewise
  Directory interop;  // the EXIF directory's, likewise
};

// False when the block is no TIFF structure or its first directory cannot be read.
bool SplitExifBlock(const Bytes& block, ExifParts& parts);

// The EXIF and GPS directories of parts written one after the other from at (even), in a file
// of that format, each with its own pointers; their offsets in exifAt and gpsAt (0 for none).
Bytes WriteExifDirectories(const ExifParts& parts, uint64_t at, const DirectoryFormat& format,
                           uint64_t& exifAt, uint64_t& gpsAt);

}  // namespace vx

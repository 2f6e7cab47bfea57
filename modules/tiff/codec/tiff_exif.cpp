/*
 * Gathers the EXIF, GPS and interoperability directories of a page into one classic TIFF block,
 * and splits such a block for writing into a file. ExifBlockOfPage reads the parts, filters them,
 * trims them to the size limit and has Compose join them. SplitExifBlock and WriteExifDirectories
 * serve the other direction. Since pointers need offsets and offsets need sizes, directories are
 * measured with a pointer of 0 first and then written with the real one.
 */
#include "tiff/codec/tiff_exif.h"

#include <algorithm>
#include <cstring>

namespace vx {

namespace {

// The page's tags that EXIF's first directory holds too.
constexpr uint16_t kDescriptiveTags[] = {270, 271, 272,  kTagOrientation, 282, 283, 296, 305,
                                         306, 315, 33432};

// A single value may be as large as the whole block; a larger one could not fit in any case.
constexpr DirectoryLimits kExifLimits{1024, kMaxExifBlock, nullptr};

Directory Descriptive(const Directory& page) {
  Directory d{page.order, {}};
  for (uint16_t tag : kDescriptiveTags) {
    if (const DirectoryEntry* e = page.Find(tag)) d.entries.push_back(*e);
  }
  return d;
}

// BigTIFF's 8-byte integer types have no place in a classic directory.
bool FitsClassic(const DirectoryEntry& e) { return e.type < 16; }

void KeepClassic(Directory& d) {
  d.entries.erase(std::remove_if(d.entries.begin(), d.entries.end(),
                                 [](const DirectoryEntry& e) { return !FitsClassic(e); }),
                  d.entries.end());
}

// The parts as a file of that kind can hold them: entries of types it lacks left out, and no
// interoperability directory without the EXIF directory that points to it. A directory left
// with no entries is not written at all, since readers refuse an empty one.
ExifParts InFormat(ExifParts parts, bool big) {
  if (!big) {
    for (Directory* d : {&parts.first, &parts.exif, &parts.gps, &parts.interop}) KeepClassic(*d);
  }
  // Must follow KeepClassic, which can itself empty the EXIF directory and so leave the
  // interoperability directory without a parent.
  if (parts.exif.entries.empty()) parts.interop.entries.clear();
  return parts;
}

// Removes every entry of the tag, duplicates included.
void Drop(Directory& d, uint16_t tag) {
  d.entries.erase(std::remove_if(d.entries.begin(), d.entries.end(),
                                 [tag](const DirectoryEntry& e) { return e.tag == tag; }),
                  d.entries.end());
}

// The directory that the pointer tag of from names, without pointers of its own; empty when
// there is none or it cannot be read.
Directory Pointed(ByteSource& source, const Directory& from, uint16_t tag,
                  const DirectoryFormat& format, const DirectoryLimits& limits) {
  Directory d{format.order, {}};
  const int64_t offset = from.FirstNumber(tag);
  // FirstNumber gives -1 for a missing or non-integer pointer, and 0 names no directory; both end
  // as an empty directory.
  if (offset <= 0 || !ReadDirectory(source, static_cast<uint64_t>(offset), format, limits, d))
    return Directory{format.order, {}};
  // These offsets hold only in the source they were read from. WithPointer and Compose add new
  // ones when the directories get their new places.
  Drop(d, kTagExifDirectory);
  Drop(d, kTagGpsDirectory);
  Drop(d, kTagInteropDirectory);
  return d;
}

// The directory as written, with a pointer to child when child has entries.
std::vector<DirectoryEntry> WithPointer(const Directory& d, uint16_t tag, const Directory& child,
                                        uint64_t childAt, bool big) {
  // The pointer is stored in d's byte order, not the target file's, because WriteDirectory turns
  // all the values of one list from a single order. It may go last, since WriteDirectory sorts by
  // tag.
  std::vector<DirectoryEntry> entries = d.entries;
  if (!child.entries.empty()) entries.push_back(PointerEntry(tag, childAt, big, d.order));
  return entries;
}

// An empty directory counts as 0 because it is not written; DirectorySize would still give it 6
// bytes in classic TIFF.
uint64_t SizeOf(const Directory& d, const DirectoryFormat& f) {
  return d.entries.empty() ? 0 : DirectorySize(d.entries, f);
}

void Append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

DirectoryFormat Classic(ByteOrder order) { return DirectoryFormat{order, false}; }

constexpr size_t kHeaderBytes = 8;

Bytes Compose(const ExifParts& parts) {
  const DirectoryFormat f = Classic(parts.first.order);
  const bool withGps = !parts.gps.entries.empty();
  // The 12 is the GPS pointer's entry, whose value is inline. With Orientation alone beside both
  // pointers, this is 2 + 24 + 4 = 30 for two entries, plus 12, so the other directories start at
  // 8 + 42 = 50.
  const uint64_t firstSize =
      DirectorySize(WithPointer(parts.first, kTagExifDirectory, parts.exif, 0, false), f) +
      (withGps ? 12 : 0);
  uint64_t exifAt = 0, gpsAt = 0;
  // Made before the first directory, though it follows it in the block, because this call sets the
  // offsets that the first directory's pointers hold.
  const Bytes rest = WriteExifDirectories(parts, kHeaderBytes + firstSize, f, exifAt, gpsAt);
  std::vector<DirectoryEntry> first =
      WithPointer(parts.first, kTagExifDirectory, parts.exif, exifAt, false);
  if (withGps) first.push_back(PointerEntry(kTagGpsDirectory, gpsAt, false, f.order));
  Bytes block = {'I', 'I', 42, 0, 8, 0, 0, 0};
  if (f.order == ByteOrder::Big) block = {'M', 'M', 0, 42, 0, 0, 0, 8};
  Append(block, WriteDirectory(first, f.order, kHeaderBytes, f));
  Append(block, rest);
  return block;
}

// Must give the length Compose produces, without building the block: 12 bytes for each pointer,
// and the interoperability directory counted only while an EXIF directory exists to point to it.
uint64_t ComposedSize(const ExifParts& parts) {
  const DirectoryFormat f = Classic(parts.first.order);
  const size_t pointers =
      (parts.exif.entries.empty() ? 0 : 1) + (parts.gps.entries.empty() ? 0 : 1);
  const uint64_t first = DirectorySize(parts.first.entries, f) + pointers * 12;
  const uint64_t interop = parts.exif.entries.empty() ? 0 : SizeOf(parts.interop, f);
  return kHeaderBytes + first + SizeOf(parts.exif, f) + (interop > 0 ? 12 : 0) +
         SizeOf(parts.gps, f) + interop;
}

// Leaves out the largest value of all until the block fits.
void FitBudget(ExifParts& parts) {
  while (ComposedSize(parts) > kMaxExifBlock) {
    Directory* owner = nullptr;
    size_t at = 0, largest = 0;
    for (Directory* d : {&parts.first, &parts.exif, &parts.gps, &parts.interop}) {
      for (size_t i = 0; i < d->entries.size(); ++i) {
        // The null test lets an entry be chosen even when all values are empty, so each pass
        // removes one and the loop ends. With values of 40000 and 30000 bytes, the first goes and
        // the second stays.
        if (owner == nullptr || d->entries[i].value.size() > largest) {
          owner = d;
          at = i;
          largest = d->entries[i].value.size();
        }
      }
    }
    if (owner == nullptr) return;
    owner->entries.erase(owner->entries.begin() + static_cast<ptrdiff_t>(at));
  }
}

// The EXIF, GPS and interoperability directories that first points to, read from source.
ExifParts ReadParts(ByteSource& source, const Directory& first, const DirectoryFormat& format,
                    const DirectoryLimits& limits) {
  ExifParts parts;
  parts.exif = Pointed(source, first, kTagExifDirectory, format, limits);
  parts.gps = Pointed(source, first, kTagGpsDirectory, format, limits);
  const int64_t exifAt = first.FirstNumber(kTagExifDirectory);
  // parts.exif has already lost its pointers in Pointed, so the directory is read again to find
  // the interoperability one.
  Directory exif;
  if (!parts.exif.entries.empty() &&
      ReadDirectory(source, static_cast<uint64_t>(exifAt), format, limits, exif)) {
    parts.interop = Pointed(source, exif, kTagInteropDirectory, format, limits);
  }
  return parts;
}

}  // namespace

Bytes ExifBlockOfPage(ByteSource& file, const DirectoryFormat& format, const Directory& page) {
  ExifParts parts = ReadParts(file, page, format, kExifLimits);
  // Set after ReadParts, whose result replaces all the parts. ReadParts needs the page itself, as
  // the descriptive copy holds no pointers.
  parts.first = Descriptive(page);
  parts = InFormat(std::move(parts), false);
  const int64_t orientation = parts.first.FirstNumber(kTagOrientation);
  // Descriptive tags alone make no block: a page with a make and orientation 1 gives none, with
  // orientation 6 it does. A missing orientation reads as -1 and falls outside the range too.
  if (parts.exif.entries.empty() && parts.gps.entries.empty() &&
      (orientation < 2 || orientation > 8)) {
    return {};
  }
  FitBudget(parts);
  return Compose(parts);
}

bool SplitExifBlock(const Bytes& block, ExifParts& parts) {
  MemorySource source(block.data(), block.size());
  DirectoryFormat format;
  uint64_t firstAt = 0;
  // No value can be longer than the block that holds it.
  const DirectoryLimits limits{1024, block.size(), nullptr};
  Directory first;
  if (!ReadTiffHeader(source, format, firstAt) ||
      !ReadDirectory(source, firstAt, format, limits, first)) {
    return false;
  }
  parts = ReadParts(source, first, format, limits);
  // Moved only now, because ReadParts looks up the pointers in first; they are dropped afterwards.
  parts.first = std::move(first);
  Drop(parts.first, kTagExifDirectory);
  Drop(parts.first, kTagGpsDirectory);
  Drop(parts.first, kTagInteropDirectory);
  return true;
}

Bytes WriteExifDirectories(const ExifParts& given, uint64_t at, const DirectoryFormat& format,
                           uint64_t& exifAt, uint64_t& gpsAt) {
  // Filtered for the target format before measuring, so that sizes and offsets count just the
  // entries that will be written.
  const ExifParts parts = InFormat(given, format.big);
  const bool withExif = !parts.exif.entries.empty();
  const Directory& interop = parts.interop;
  const std::vector<DirectoryEntry> exifSized =
      WithPointer(parts.exif, kTagInteropDirectory, interop, 0, format.big);
  const uint64_t exifSize = withExif ? DirectorySize(exifSized, format) : 0;
  const uint64_t gpsSize = SizeOf(parts.gps, format);
  exifAt = withExif ? at : 0;
  // With at 50, an EXIF directory of 30 bytes and a GPS one of 18, GPS lies at 80 and
  // interoperability at 98. Directory sizes are even, so an even at keeps all three even.
  gpsAt = parts.gps.entries.empty() ? 0 : at + exifSize;
  const uint64_t interopAt = at + exifSize + gpsSize;
  Bytes out;
  if (withExif) {
    const std::vector<DirectoryEntry> exif =
        WithPointer(parts.exif, kTagInteropDirectory, interop, interopAt, format.big);
    // Each directory passes its own byte order, which may differ from the target format's.
    Append(out, WriteDirectory(exif, parts.exif.order, exifAt, format));
  }
  // An offset of 0 stands for no directory, so at itself must not be 0.
  if (gpsAt != 0) Append(out, WriteDirectory(parts.gps.entries, parts.gps.order, gpsAt, format));
  if (!interop.entries.empty())
    Append(out, WriteDirectory(interop.entries, interop.order, interopAt, format));
  return out;
}

}  // namespace vx

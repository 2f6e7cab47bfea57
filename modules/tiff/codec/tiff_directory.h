// TIFF directories as raw entries: read from a file or from an EXIF block without libtiff,
// which hands out its own view of the known tags only, and written again as classic or BigTIFF
// directories at a given place. The metadata blocks (EXIF, profile, XMP, IPTC) travel through
// these, so that every entry, maker notes and tags no library knows included, keeps its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/metadata/image_metadata.h"

namespace vx {

enum class ByteOrder { Little, Big };

// How a directory is laid out: its byte order, and whether it is BigTIFF's (8-byte counts and
// offsets, 20-byte entries) or classic TIFF's (4-byte, 12-byte entries).
struct DirectoryFormat {
  ByteOrder order = ByteOrder::Little;
  bool big = false;
};

struct DirectoryEntry {
  uint16_t tag = 0;
  uint16_t type = 0;   // a TIFF field type, 1 (BYTE) to 18 (IFD8)
  uint32_t count = 0;  // of elements of the type
  Bytes value;         // count elements, in the byte order of the directory it belongs to
};

struct Directory {
  ByteOrder order = ByteOrder::Little;
  std::vector<DirectoryEntry> entries;  // in the order read or added

  // The entry of that tag, or null.
  const DirectoryEntry* Find(uint16_t tag) const;
  // The first element of an integer entry (BYTE, SHORT, LONG, IFD, LONG8, IFD8), or -1.
  int64_t FirstNumber(uint16_t tag) const;
};

// Where the bytes of a file or block come from: exact reads at any offset.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() const = 0;
  // False when the range is not wholly inside the source or cannot be read.
  virtual bool ReadAt(uint64_t offset, void* out, size_t size) = 0;
};

class MemorySource : public ByteSource {
 public:
  MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t offset, void* out, size_t size) override;

 private:
  const uint8_t* data_;
  size_t size_;
};

// Bytes of one element of a field type; 0 for a type the format does not define.
size_t FieldTypeBytes(uint16_t type);

// What a directory read may take: entries beyond maxEntries make the directory damaged, and
// an entry whose value is larger than maxValueBytes (or cannot be read) is left out.
// wanted, when given, names the tags whose entries are kept.
struct DirectoryLimits {
  size_t maxEntries = 1024;
  size_t maxValueBytes = size_t{1} << 20;
  bool (*wanted)(uint16_t tag) = nullptr;
};

// The header of a TIFF file or block: its format and the offset of its first directory.
// False when the bytes are no TIFF header.
bool ReadTiffHeader(ByteSource& source, DirectoryFormat& format, uint64_t& firstDirectory);

// The directory at offset; false (and an empty directory) when its entry table cannot be read
// or is too long. Entries of unknown types, with counts beyond 32 bits, or whose values cannot
// be read are left out.
bool ReadDirectory(ByteSource& source, uint64_t offset, const DirectoryFormat& format,
                   const DirectoryLimits& limits, Directory& out);

// Bytes that a directory of these entries takes when written, its values included.
uint64_t DirectorySize(const std::vector<DirectoryEntry>& entries, const DirectoryFormat& format);

// The directory written to sit at offset at (even) in a file of that format: the entries in
// tag order, a next-directory offset of 0, then the values that do not fit their entries, each
// at an even offset. Values are turned into the format's byte order from from.
Bytes WriteDirectory(const std::vector<DirectoryEntry>& entries, ByteOrder from, uint64_t at,
                     const DirectoryFormat& format);

// An entry holding one offset to another directory, as a directory of that format writes such
// pointers (LONG, or IFD8 in BigTIFF), its value in byte order order.
DirectoryEntry PointerEntry(uint16_t tag, uint64_t offset, bool big, ByteOrder order);

}  // namespace vx

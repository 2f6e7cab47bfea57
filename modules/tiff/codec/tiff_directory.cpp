/*
 * Turns TIFF directories into lists of raw entries and back, for classic TIFF and BigTIFF in
 * either byte order. ReadTiffHeader yields the format and offset that ReadDirectory needs; that
 * reads the entry table whole, then each value through ReadValue. Values keep the byte order they
 * were read in, so a Directory carries its order for FirstNumber, and WriteDirectory alone turns
 * them. DirectorySize and WriteDirectory must agree on the layout to the byte, because callers
 * compute offsets from the size before anything is written.
 */
#include "tiff/codec/tiff_directory.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace vx {

namespace {

constexpr uint16_t kTypeLong = 4;
constexpr uint16_t kTypeIfd8 = 18;

// An unsigned number of size bytes at p in byte order order.
uint64_t LoadNumber(const uint8_t* p, size_t size, ByteOrder order) {
  // Takes the most significant byte first: little-endian 2A 00 loads p[1] = 0, then p[0] = 42. A
  // size above 8 would push the leading bytes out of v.
  uint64_t v = 0;
  for (size_t i = 0; i < size; ++i) {
    const size_t at = order == ByteOrder::Little ? size - 1 - i : i;
    v = (v << 8) | p[at];
  }
  return v;
}

// The inverse of LoadNumber. Bits of v beyond size bytes are dropped without notice, so a 4-byte
// field needs a value below 2^32.
void StoreNumber(uint8_t* p, uint64_t v, size_t size, ByteOrder order) {
  for (size_t i = 0; i < size; ++i) {
    const size_t at = order == ByteOrder::Little ? i : size - 1 - i;
    p[at] = static_cast<uint8_t>(v >> (8 * i));
  }
}

// The element size by which a value's bytes turn over between byte orders: a RATIONAL is two
// LONGs, each turned on its own.
size_t SwapUnit(uint16_t type) {
  const size_t size = FieldTypeBytes(type);
  return type == 5 || type == 10 ? 4 : size;
}

// Reverses each unit on its own: the big-endian RATIONAL 300/1, 00 00 01 2C 00 00 00 01, becomes
// 2C 01 00 00 01 00 00 00. A tail shorter than one unit stays as it is.
Bytes InOrder(const DirectoryEntry& e, ByteOrder from, ByteOrder to) {
  Bytes value = e.value;
  const size_t unit = SwapUnit(e.type);
  if (from == to || unit <= 1) return value;
  for (size_t at = 0; at + unit <= value.size(); at += unit) {
    std::reverse(value.begin() + static_cast<ptrdiff_t>(at),
                 value.begin() + static_cast<ptrdiff_t>(at + unit));
  }
  return value;
}

// The width of an entry's value field, which is also that of an offset and of the next-directory
// offset closing the table; all three uses rely on this.
size_t InlineBytes(const DirectoryFormat& f) { return f.big ? 8 : 4; }
size_t EntryBytes(const DirectoryFormat& f) { return f.big ? 20 : 12; }
size_t CountBytes(const DirectoryFormat& f) { return f.big ? 8 : 2; }

uint64_t Even(uint64_t v) { return v + (v & 1); }

// The value of one entry whose table bytes are at raw: inline, or at the offset it names.
bool ReadValue(ByteSource& source, const uint8_t* raw, const DirectoryFormat& f,
               const DirectoryLimits& limits, DirectoryEntry& e) {
  const size_t unit = FieldTypeBytes(e.type);
  if (unit == 0) return false;
  uint64_t bytes = 0;
  // The limit is checked before the resize below, so that a damaged count cannot ask for a huge
  // buffer.
  if (__builtin_mul_overflow(uint64_t{e.count}, uint64_t{unit}, &bytes) ||
      bytes > limits.maxValueBytes) {
    return false;
  }
  // The field follows the tag (2 bytes), the type (2) and the count (4 or 8), so it starts at byte
  // 8 or 12 of the entry.
  const uint8_t* field = raw + 4 + (f.big ? 8 : 4);
  e.value.resize(static_cast<size_t>(bytes));
  // Short values start at the field's first byte in both byte orders. In classic TIFF two SHORTs
  // (4 bytes) are inline, while three (6 bytes) lie at an offset.
  if (bytes <= InlineBytes(f)) {
    if (bytes > 0) std::memcpy(e.value.data(), field, static_cast<size_t>(bytes));
    return true;
  }
  const uint64_t offset = LoadNumber(field, InlineBytes(f), f.order);
  return source.ReadAt(offset, e.value.data(), e.value.size());
}

}  // namespace

bool MemorySource::ReadAt(uint64_t offset, void* out, size_t size) {
  // Compares by subtraction, since offset + size could wrap around for an offset taken from a
  // damaged file.
  if (offset > size_ || size > size_ - offset) return false;
  if (size > 0) std::memcpy(out, data_ + offset, size);
  return true;
}

// Searches in sequence because entries need not be sorted; of duplicates the first wins. The
// pointer holds only until entries changes.
const DirectoryEntry* Directory::Find(uint16_t tag) const {
  for (const DirectoryEntry& e : entries) {
    if (e.tag == tag) return &e;
  }
  return nullptr;
}

int64_t Directory::FirstNumber(uint16_t tag) const {
  const DirectoryEntry* e = Find(tag);
  if (e == nullptr || e->count == 0) return -1;
  switch (e->type) {
    case 1:
    case 3:
    case 4:
    case 13:
    case 16:
    case 18: {
      const size_t size = FieldTypeBytes(e->type);
      if (e->value.size() < size) return -1;
      const uint64_t v = LoadNumber(e->value.data(), size, order);
      // Larger values cannot be told from the -1 that marks failure once made signed, so they
      // count as failure too.
      return v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
                 ? -1
                 : static_cast<int64_t>(v);
    }
    default:
      return -1;
  }
}

size_t FieldTypeBytes(uint16_t type) {
  static constexpr uint8_t kSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 0, 0, 8, 8, 8};
  return type < sizeof(kSizes) ? kSizes[type] : 0;
}

bool ReadTiffHeader(ByteSource& source, DirectoryFormat& format, uint64_t& firstDirectory) {
  // Only 8 bytes are read at first, a whole classic header; the other 8 are fetched for BigTIFF
  // alone.
  uint8_t h[16];
  if (!source.ReadAt(0, h, 8)) return false;
  if (h[0] == 'I' && h[1] == 'I') {
    format.order = ByteOrder::Little;
  } else if (h[0] == 'M' && h[1] == 'M') {
    format.order = ByteOrder::Big;
  } else {
    return false;
  }
  const uint64_t version = LoadNumber(h + 2, 2, format.order);
  if (version == 42) {
    format.big = false;
    firstDirectory = LoadNumber(h + 4, 4, format.order);
    return true;
  }
  if (version != 43 || !source.ReadAt(8, h + 8, 8) || LoadNumber(h + 4, 2, format.order) != 8 ||
      LoadNumber(h + 6, 2, format.order) != 0) {
    return false;
  }
  format.big = true;
  firstDirectory = LoadNumber(h + 8, 8, format.order);
  return true;
}

bool ReadDirectory(ByteSource& source, uint64_t offset, const DirectoryFormat& format,
                   const DirectoryLimits& limits, Directory& out) {
  out = Directory{format.order, {}};
  uint8_t head[8];
  // An offset below 8 would lie inside the header; this also turns away 0, which means no
  // directory.
  if (offset < 8 || !source.ReadAt(offset, head, CountBytes(format))) return false;
  const uint64_t count = LoadNumber(head, CountBytes(format), format.order);
  if (count > limits.maxEntries) return false;
  Bytes table(static_cast<size_t>(count) * EntryBytes(format));
  if (!source.ReadAt(offset + CountBytes(format), table.data(), table.size())) return false;
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* raw = table.data() + i * EntryBytes(format);
    DirectoryEntry e;
    e.tag = static_cast<uint16_t>(LoadNumber(raw, 2, format.order));
    e.type = static_cast<uint16_t>(LoadNumber(raw + 2, 2, format.order));
    const uint64_t n = LoadNumber(raw + 4, format.big ? 8 : 4, format.order);
    // Skips this entry only; the rest of the directory is still read.
    if (n > std::numeric_limits<uint32_t>::max()) continue;
    // Asked before ReadValue, so that an unwanted entry costs no read of its value.
    if (limits.wanted != nullptr && !limits.wanted(e.tag)) continue;
    e.count = static_cast<uint32_t>(n);
    if (ReadValue(source, raw, format, limits, e)) out.entries.push_back(std::move(e));
  }
  return true;
}

uint64_t DirectorySize(const std::vector<DirectoryEntry>& entries, const DirectoryFormat& format) {
  // Classic entries with values of 4 and 7 bytes take 2 + 24 + 4 = 30, plus 7 for the value
  // outside the table, rounded up to 38. The table's size is even, so the order of the values does
  // not change the total.
  uint64_t size = CountBytes(format) + entries.size() * EntryBytes(format) + InlineBytes(format);
  for (const DirectoryEntry& e : entries) {
    if (e.value.size() > InlineBytes(format)) size = Even(size) + e.value.size();
  }
  return Even(size);
}

Bytes WriteDirectory(const std::vector<DirectoryEntry>& entries, ByteOrder from, uint64_t at,
                     const DirectoryFormat& format) {
  std::vector<const DirectoryEntry*> sorted;
  sorted.reserve(entries.size());
  for (const DirectoryEntry& e : entries) sorted.push_back(&e);
  std::stable_sort(
      sorted.begin(), sorted.end(),
      [](const DirectoryEntry* a, const DirectoryEntry* b) { return a->tag < b->tag; });
  const uint64_t total = DirectorySize(entries, format);
  // The next-directory offset, the padding and the unused end of an inline field are not written
  // below; they rely on the buffer starting as zeros.
  Bytes out(static_cast<size_t>(total));
  const ByteOrder to = format.order;
  StoreNumber(out.data(), sorted.size(), CountBytes(format), to);
  uint64_t data = CountBytes(format) + sorted.size() * EntryBytes(format) + InlineBytes(format);
  for (size_t i = 0; i < sorted.size(); ++i) {
    const DirectoryEntry& e = *sorted[i];
    uint8_t* raw = out.data() + CountBytes(format) + i * EntryBytes(format);
    StoreNumber(raw, e.tag, 2, to);
    StoreNumber(raw + 2, e.type, 2, to);
    StoreNumber(raw + 4, e.count, format.big ? 8 : 4, to);
    uint8_t* field = raw + 4 + (format.big ? 8 : 4);
    const Bytes value = InOrder(e, from, to);
    if (value.size() <= InlineBytes(format)) {
      if (!value.empty()) std::memcpy(field, value.data(), value.size());
      continue;
    }
    // data counts from the directory's start, and at is added for the file offset. With at 8 and
    // one classic entry, data is 2 + 12 + 4 = 18 and the field holds 26.
    data = Even(data);
    StoreNumber(field, at + data, InlineBytes(format), to);
    std::memcpy(out.data() + data, value.data(), value.size());
    data += value.size();
  }
  return out;
}

// The value is inline, so the entry's size does not depend on the offset; callers can measure with
// offset 0 and write the true one later.
DirectoryEntry PointerEntry(uint16_t tag, uint64_t offset, bool big, ByteOrder order) {
  DirectoryEntry e;
  e.tag = tag;
  e.type = big ? kTypeIfd8 : kTypeLong;
  e.count = 1;
  e.value.resize(big ? 8 : 4);
  StoreNumber(e.value.data(), offset, e.value.size(), order);
  return e;
}

}  // namespace vx

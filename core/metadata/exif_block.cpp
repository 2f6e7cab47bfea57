/*
 * Reads and patches a few tags of an Exif block held as a TIFF structure. View checks the header
 * and bounds the first directory, FindEntry searches it, and the public functions take their
 * values from the entries found. Malformed input gives a neutral answer: orientation 1, an empty
 * resolution, or the block unchanged. The block must begin at its byte order mark, so data that
 * still carries the Exif prefix goes through ExifWithoutHeader first.
 */
#include "core/metadata/exif_block.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace vx {

namespace {

constexpr uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
constexpr size_t kEntryBytes = 12;
constexpr uint16_t kTagOrientation = 0x0112;
constexpr uint16_t kTagXResolution = 0x011A;
constexpr uint16_t kTagYResolution = 0x011B;
constexpr uint16_t kTagResolutionUnit = 0x0128;
constexpr uint16_t kTypeShort = 3;
constexpr uint16_t kTypeLong = 4;
constexpr uint16_t kTypeRational = 5;

// The block as a TIFF structure: the byte order, and the first directory's entries that lie
// wholly inside it.
struct TiffView {
  const uint8_t* data = nullptr;
  size_t size = 0;
  bool little = true;
  size_t firstEntry = 0;  // offset of the first directory's first entry
  size_t entries = 0;     // how many of its entries fit

  // Neither reader checks bounds: the caller must know that the two or four bytes at this offset
  // lie inside the block.
  uint16_t U16(size_t at) const {
    return little ? static_cast<uint16_t>(data[at] | data[at + 1] << 8)
                  : static_cast<uint16_t>(data[at] << 8 | data[at + 1]);
  }
  uint32_t U32(size_t at) const {
    const uint32_t a = data[at], b = data[at + 1], c = data[at + 2], d = data[at + 3];
    return little ? a | b << 8 | c << 16 | d << 24 : a << 24 | b << 16 | c << 8 | d;
  }
};

std::optional<TiffView> View(const uint8_t* data, size_t size) {
  if (data == nullptr || size < 8) return std::nullopt;
  TiffView v;
  v.data = data;
  v.size = size;
  if (data[0] == 'I' && data[1] == 'I') {
    v.little = true;
  } else if (data[0] == 'M' && data[1] == 'M') {
    v.little = false;
  } else {
    return std::nullopt;
  }
  if (v.U16(2) != 42) return std::nullopt;
  // Held in 64 bits so that adding 2 to an offset near the 32-bit limit cannot wrap past the size
  // check.
  const uint64_t offset = v.U32(4);
  if (offset < 8 || offset + 2 > size) return std::nullopt;
  v.firstEntry = static_cast<size_t>(offset) + 2;
  const size_t declared = v.U16(static_cast<size_t>(offset));
  // A directory that claims too much is cut to its whole entries: with 40 bytes and the directory
  // at 8, entries start at 10 and (40 - 10) / 12 = 2 remain, even if 5 are declared.
  v.entries = std::min(declared, (size - v.firstEntry) / kEntryBytes);
  if (v.entries == 0) return std::nullopt;
  return v;
}

// The offset of the entry with the tag, if it has the type and at least one value.
std::optional<size_t> FindEntry(const TiffView& v, uint16_t tag, uint16_t type) {
  for (size_t i = 0; i < v.entries; ++i) {
    const size_t at = v.firstEntry + i * kEntryBytes;
    if (v.U16(at) != tag) continue;
    // The first entry with the tag decides; a later duplicate of the right type is not looked for.
    if (v.U16(at + 2) != type || v.U32(at + 4) < 1) return std::nullopt;
    return at;
  }
  return std::nullopt;
}

// Orientation is a SHORT; a few writers store a LONG.
std::optional<size_t> OrientationEntry(const TiffView& v, uint16_t* type) {
  for (uint16_t t : {kTypeShort, kTypeLong}) {
    if (auto at = FindEntry(v, kTagOrientation, t)) {
      *type = t;
      return at;
    }
  }
  return std::nullopt;
}

// A RATIONAL's value lies at the offset the entry gives; it must lie inside the block.
double Rational(const TiffView& v, uint16_t tag) {
  const auto at = FindEntry(v, tag, kTypeRational);
  if (!at) return 0;
  // The value takes eight bytes, too many for the entry's four-byte value field, which therefore
  // holds an offset from the start of the block.
  const uint64_t offset = v.U32(*at + 8);
  if (offset + 8 > v.size) return 0;
  const uint32_t num = v.U32(static_cast<size_t>(offset));
  const uint32_t den = v.U32(static_cast<size_t>(offset) + 4);
  return den == 0 ? 0 : static_cast<double>(num) / den;
}

int32_t PerMetre(double perUnit, double metresPerUnit) {
  // For example, 300 per inch is 300 / 0.0254 = 11811.02, which rounds to 11811 per metre.
  const double value = std::round(perUnit / metresPerUnit);
  // The range is checked before the cast, since converting an out-of-range double is undefined;
  // the negated comparison turns away NaN as well.
  if (!(value >= 1) || value > std::numeric_limits<int32_t>::max()) return 0;
  return static_cast<int32_t>(value);
}

}  // namespace

bool ExifBlockReadable(const uint8_t* data, size_t size) { return View(data, size).has_value(); }

int32_t ExifOrientation(const Bytes& block) {
  const auto v = View(block.data(), block.size());
  if (!v) return 1;
  uint16_t type = 0;
  const auto at = OrientationEntry(*v, &type);
  if (!at) return 1;
  // A SHORT fills the first two bytes of the value field in either byte order, so reading it as a
  // LONG would give a wrong number in a big-endian block.
  const uint32_t value = type == kTypeShort ? v->U16(*at + 8) : v->U32(*at + 8);
  return value >= 1 && value <= 8 ? static_cast<int32_t>(value) : 1;
}

Bytes ExifWithOrientation(const Bytes& block, int32_t orientation) {
  const auto v = View(block.data(), block.size());
  if (!v || orientation < 1 || orientation > 8) return block;
  uint16_t type = 0;
  const auto at = OrientationEntry(*v, &type);
  if (!at) return block;
  Bytes out = block;
  const size_t value = *at + 8;
  const auto n = static_cast<uint8_t>(orientation);
  if (type == kTypeShort) {
    // Orientation 6 is stored as 6, 0 in a little-endian block and as 0, 6 in a big-endian one.
    out[value] = v->little ? n : 0;
    out[value + 1] = v->little ? 0 : n;
  } else {
    // Clearing all four bytes first leaves nothing of the old value beside the one byte set next.
    std::memset(out.data() + value, 0, 4);
    out[v->little ? value : value + 3] = n;
  }
  return out;
}

Resolution ExifResolution(const Bytes& block) {
  const auto v = View(block.data(), block.size());
  if (!v) return {};
  // Inches are assumed when the unit entry is absent or not a SHORT; a stored unit other than 2 or
  // 3 gives no resolution.
  uint16_t unit = 2;
  if (const auto at = FindEntry(*v, kTagResolutionUnit, kTypeShort)) unit = v->U16(*at + 8);
  double metresPerUnit = 0;
  if (unit == 2) metresPerUnit = 0.0254;
  if (unit == 3) metresPerUnit = 0.01;
  if (metresPerUnit == 0) return {};
  const Resolution r{PerMetre(Rational(*v, kTagXResolution), metresPerUnit),
                     PerMetre(Rational(*v, kTagYResolution), metresPerUnit)};
  return r.Known() ? r : Resolution{};
}

Bytes ExifWithoutHeader(const uint8_t* data, size_t size) {
  if (data == nullptr) return {};
  // The length test comes first so that the comparison stays inside short data; a block of just
  // the six prefix bytes comes back empty.
  if (size >= sizeof(kExifHeader) && std::memcmp(data, kExifHeader, sizeof(kExifHeader)) == 0)
    return Bytes(data + sizeof(kExifHeader), data + size);
  return Bytes(data, data + size);
}

}  // namespace vx

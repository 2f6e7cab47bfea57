/*
 * Checks IPTC datasets and moves them in and out of Photoshop resource blocks. Both parsers
 * advance one offset and compare each stored length with the bytes remaining, by subtraction, so
 * that a huge length cannot wrap a sum. PhotoshopApp13 puts a signature in front that
 * IptcFromPhotoshop does not expect, so a reader has to skip those 14 bytes first.
 */
#include "core/metadata/iptc_block.h"

#include <cstring>

namespace vx {

namespace {

constexpr uint8_t kResourceSignature[4] = {'8', 'B', 'I', 'M'};
constexpr uint16_t kIptcResource = 0x0404;
// Signature, id, an empty name padded to two bytes, the size.
constexpr size_t kResourceHeader = 4 + 2 + 2 + 4;

uint32_t Be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

void PutBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

size_t Even(size_t n) { return n + (n & 1); }

// Ties the literal 12 in the header file to kResourceHeader: 65,533 less 14, 12 and 1 leaves
// 65,506.
static_assert(kIptcInApp13Max + sizeof(kPhotoshopApp13Signature) + kResourceHeader + 1 ==
              kJpegMarkerDataMax);

}  // namespace

bool IptcReadable(const Bytes& iptc) {
  size_t at = 0;
  bool any = false;
  while (at < iptc.size() && iptc[at] == 0x1C) {
    if (iptc.size() - at < 5) return false;
    uint64_t length = uint64_t{iptc[at + 3]} << 8 | iptc[at + 4];
    size_t header = 5;
    if ((length & 0x8000) != 0) {  // extended: the next (length & 0x7FFF) bytes hold the length
      const size_t bytes = static_cast<size_t>(length & 0x7FFF);
      // Four length bytes at most keep the value within 32 bits: 80 04 00 01 00 00 gives 65,536
      // and a nine-byte header.
      if (bytes == 0 || bytes > 4 || iptc.size() - at - 5 < bytes) return false;
      length = 0;
      for (size_t i = 0; i < bytes; ++i) length = length << 8 | iptc[at + 5 + i];
      header += bytes;
    }
    if (iptc.size() - at - header < length) return false;
    at += header + static_cast<size_t>(length);
    any = true;
  }
  for (; at < iptc.size(); ++at) {
    if (iptc[at] != 0) return false;
  }
  return any;
}

Bytes IptcFromPhotoshop(const uint8_t* data, size_t size) {
  Bytes iptc;
  size_t at = 0;
  while (data != nullptr && size - at >= 4 + 2 + 1 &&
         std::memcmp(data + at, kResourceSignature, 4) == 0) {
    const uint16_t id = static_cast<uint16_t>(data[at + 4] << 8 | data[at + 5]);
    // A length byte and its characters, padded to even: an empty name takes 2 bytes, one of four
    // characters 6.
    const size_t name = Even(size_t{1} + data[at + 6]);
    size_t body = at + 6 + name;
    if (body > size || size - body < 4) break;
    const uint32_t length = Be32(data + body);
    body += 4;
    if (size - body < length) break;
    if (id == kIptcResource) iptc.insert(iptc.end(), data + body, data + body + length);
    at = body + Even(length);
    // A last resource lacking its pad byte puts at one past the end, where size - at would wrap in
    // the loop test.
    if (at > size) break;
  }
  return iptc;
}

Bytes PhotoshopApp13(const Bytes& iptc) {
  if (iptc.empty() || iptc.size() > kIptcInApp13Max) return {};
  const size_t signature = sizeof(kPhotoshopApp13Signature);
  // The zero fill supplies the empty name and any pad byte.
  Bytes out(signature + kResourceHeader + Even(iptc.size()), 0);
  std::memcpy(out.data(), kPhotoshopApp13Signature, signature);
  uint8_t* r = out.data() + signature;
  std::memcpy(r, kResourceSignature, 4);
  r[4] = kIptcResource >> 8;
  r[5] = kIptcResource & 0xFF;
  PutBe32(r + 8, static_cast<uint32_t>(iptc.size()));
  std::memcpy(r + kResourceHeader, iptc.data(), iptc.size());
  return out;
}

}  // namespace vx

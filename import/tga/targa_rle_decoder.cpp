/*
 * Expands packets on demand: Read loops over packets, StartPacket parses a header, and the Deliver
 * methods write pixels. All input passes through Take, which refills one shared block. The packet
 * state in run_, pending_ and value_ outlives a call, so requests need not match packet
 * boundaries.
 */
#include "import/tga/targa_rle_decoder.h"

#include <algorithm>
#include <cstring>

#include "core/formats/tga_format.h"

namespace vx {

namespace {
constexpr uint32_t kInputBytes = 64 * 1024;
}  // namespace

TargaRleDecoder::TargaRleDecoder(uint32_t pixelBytes, std::unique_ptr<InputStream> source)
    : InputStream(std::move(source)), pixelBytes_(pixelBytes), input_(new uint8_t[kInputBytes]) {}

int32_t TargaRleDecoder::Read(uint8_t* buffer, int32_t length) {
  if (next() == nullptr) throw ERR_BAD_ARGUMENT;
  if (length <= 0) return length;
  if (static_cast<uint32_t>(length) % pixelBytes_ != 0) throw ERR_BAD_ARGUMENT;
  uint32_t left = static_cast<uint32_t>(length) / pixelBytes_;
  uint8_t* out = buffer;
  while (left > 0) {
    if (pending_ == 0) StartPacket();
    // With 100 pixels pending and 40 wanted, 40 go out and 60 wait for the next Read.
    const uint32_t n = std::min(pending_, left);
    if (run_) {
      DeliverRun(out, n);
    } else {
      DeliverRaw(out, n);
    }
    out += n * pixelBytes_;
    pending_ -= n;
    left -= n;
  }
  return length;
}

// The returned pointer holds only until the next Take, which may move or overwrite the block.
// count must not exceed kInputBytes.
const uint8_t* TargaRleDecoder::Take(uint32_t count) {
  if (inputEnd_ - inputPos_ < count) {
    const uint32_t kept = inputEnd_ - inputPos_;
    // Unread bytes move to the front so the result is contiguous; the ranges may overlap, hence
    // memmove.
    std::memmove(input_.get(), input_.get() + inputPos_, kept);
    inputPos_ = 0;
    inputEnd_ = kept;
    while (inputEnd_ < count) {
      const int32_t n =
          next()->Read(input_.get() + inputEnd_, static_cast<int32_t>(kInputBytes - inputEnd_));
      if (n <= 0) throw ERR_READ;
      inputEnd_ += static_cast<uint32_t>(n);
    }
  }
  const uint8_t* p = input_.get() + inputPos_;
  inputPos_ += count;
  return p;
}

void TargaRleDecoder::StartPacket() {
  const uint8_t header = *Take(1);
  run_ = (header & kTargaRunPacket) != 0;
  // The low seven bits store the count less one: 0x83 gives 3 + 1 = 4 pixels.
  pending_ = (header & 0x7Fu) + 1;
  if (run_) std::memcpy(value_, Take(pixelBytes_), pixelBytes_);
}

void TargaRleDecoder::DeliverRun(uint8_t* out, uint32_t pixels) const {
  switch (pixelBytes_) {
    case 1:
      std::memset(out, value_[0], pixels);
      break;
    case 2:
      for (uint32_t i = 0; i < pixels; ++i) std::memcpy(out + 2 * i, value_, 2);
      break;
    case 3: {
      // Three bytes a pixel, written as whole words where the next pixel overwrites the fourth.
      uint32_t v;
      std::memcpy(&v, value_, 4);
      // Stops before the last pixel, where a whole word would run one byte past the output. Three
      // pixels take words at 0 and 3, then three bytes at 6.
      for (uint32_t i = 0; i + 1 < pixels; ++i) std::memcpy(out + 3 * i, &v, 4);
      std::memcpy(out + 3 * (pixels - 1), value_, 3);
      break;
    }
    default: {
      uint32_t v;
      std::memcpy(&v, value_, 4);
      for (uint32_t i = 0; i < pixels; ++i) std::memcpy(out + 4 * i, &v, 4);
      break;
    }
  }
}

void TargaRleDecoder::DeliverRaw(uint8_t* out, uint32_t pixels) {
  // At most 128 pixels of at most 4 bytes: always fits the input block.
  const uint32_t bytes = pixels * pixelBytes_;
  std::memcpy(out, Take(bytes), bytes);
}

}  // namespace vx

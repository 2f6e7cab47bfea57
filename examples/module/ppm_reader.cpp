#include "ppm/ppm_reader.h"

#include <cstdio>

#include "core/checked.h"
#include "core/errors.h"

namespace vx {

namespace {

constexpr int64_t kMaxSide = 0x7FFFFFFF / 4;  // a buffer row's bytes fit 32 bits
constexpr int64_t kMaxSample = 65535;

bool IsSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

void PpmReader::Open(const char16_t* fileName) {
  file_ = BufferedFile::Open(fileName, FILE_READ);
  if (!file_) throw ERR_OPEN;
  if (ReadByte() != 'P') throw ERR_BAD_FORMAT;
  const int kind = ReadByte();
  if (kind != '3' && kind != '6') throw ERR_BAD_FORMAT;
  plain_ = kind == '3';
  const int64_t width = ReadNumber();
  const int64_t height = ReadNumber();
  maxValue_ = ReadNumber();
  if (width < 1 || height < 1 || maxValue_ < 1 || maxValue_ > kMaxSample) throw ERR_BAD_FORMAT;
  if (width > kMaxSide || height > kMaxSide) throw ERR_UNSUPPORTED;
  // Raw samples start after one white-space byte, which ReadNumber has taken.
  SetPicture(static_cast<int32_t>(width), static_cast<int32_t>(height), 0);
  facts_.bitsPerChannel = maxValue_ > 255 ? 16 : 8;
}

int PpmReader::ReadByte() {
  uint8_t c = 0;
  return file_->Read(&c, 1) == 1 ? c : -1;
}

int64_t PpmReader::ReadNumber() {
  int c = ReadByte();
  while (IsSpace(c) || c == '#') {
    if (c == '#') {
      while (c != '\n' && c != '\r' && c != -1) c = ReadByte();
    }
    c = ReadByte();
  }
  if (c == -1) return -1;
  if (c < '0' || c > '9') throw ERR_BAD_FORMAT;
  int64_t value = 0;
  for (; c >= '0' && c <= '9'; c = ReadByte()) {
    value = value * 10 + (c - '0');
    if (value > INT32_MAX) throw ERR_BAD_FORMAT;  // too large for any field
  }
  if (c != -1 && !IsSpace(c)) throw ERR_BAD_FORMAT;
  return value;  // its one delimiter taken
}

uint8_t PpmReader::Scaled(int64_t sample) const {
  if (sample < 0 || sample > maxValue_) throw ERR_BAD_FORMAT;
  return static_cast<uint8_t>((sample * 255 + maxValue_ / 2) / maxValue_);
}

void PpmReader::ReadRawRow(uint8_t* row, std::unique_ptr<uint8_t[]>& samples) {
  const int32_t bytesPerSample = maxValue_ > 255 ? 2 : 1;
  const int32_t bytes = CheckedMul<int32_t>(CheckedMul<int32_t>(width(), 3), bytesPerSample);
  if (!samples) samples.reset(new uint8_t[static_cast<size_t>(bytes)]);
  if (file_->Read(samples.get(), bytes) != bytes) throw ERR_READ;
  for (int32_t x = 0; x < width(); ++x) {
    uint8_t* out = row + static_cast<size_t>(x) * 4;
    for (int32_t s = 0; s < 3; ++s) {
      const uint8_t* in = samples.get() + (static_cast<size_t>(x) * 3 + s) * bytesPerSample;
      const int64_t v = bytesPerSample == 2 ? (in[0] << 8) | in[1] : in[0];
      out[2 - s] = Scaled(v);  // red, green, blue into blue, green, red
    }
    out[3] = 255;
  }
}

void PpmReader::ReadPlainRow(uint8_t* row) {
  for (int32_t x = 0; x < width(); ++x) {
    uint8_t* out = row + static_cast<size_t>(x) * 4;
    for (int32_t s = 0; s < 3; ++s) {
      const int64_t v = ReadNumber();
      if (v < 0) throw ERR_READ;
      out[2 - s] = Scaled(v);
    }
    out[3] = 255;
  }
}

// The bytes a row takes at the least: raw samples exactly, plain ones a digit and a space each.
int64_t PpmReader::LeastRowBytes() const {
  const int64_t samples = int64_t{width()} * 3;
  return plain_ ? samples * 2 : samples * (maxValue_ > 255 ? 2 : 1);
}

// A file too short for its own picture fails before the buffer is touched, so that a few bytes
// that claim a huge picture cost no more than their reading.
void PpmReader::CheckDataSize() {
  const int64_t at = file_->Seek(0, SEEK_CUR);
  const int64_t end = file_->Seek(0, SEEK_END);
  if (at < 0 || end < 0 || file_->Seek(at, SEEK_SET) != at) throw ERR_READ;
  const int64_t rows = (end - at + (plain_ ? 1 : 0)) / LeastRowBytes();
  if (rows >= height()) return;
  damage_.Note(DamageKind::Truncated, static_cast<int32_t>(rows),
               "the file is too short for its picture");
  throw ERR_READ;
}

void PpmReader::ReadImage(uint8_t* pixels) {
  if (!file_ || pixels == nullptr || read_) throw ERR_BAD_ARGUMENT;
  read_ = true;
  CheckDataSize();
  std::unique_ptr<uint8_t[]> samples;
  // The file's first row is the picture's top, the buffer's last.
  for (int32_t y = 0; y < height(); ++y) {
    try {
      uint8_t* row = RowAt(pixels, height() - 1 - y);
      plain_ ? ReadPlainRow(row) : ReadRawRow(row, samples);
    } catch (Errors e) {
      if (e == ERR_READ) damage_.Note(DamageKind::Truncated, y, "the samples end early");
      if (e == ERR_BAD_FORMAT) damage_.Note(DamageKind::Data, y, "a sample that is no sample");
      throw;
    }
  }
}

}  // namespace vx

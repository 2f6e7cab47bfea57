#include "export/settings_record.h"

namespace vx {

void RecordReader::Read(void* data, ULONG size) {
  ULONG done = 0;
  const HRESULT hr = stream_->Read(data, size, &done);
  if (FAILED(hr)) throw hr;
  if (hr != S_OK || done != size) throw S_FALSE;
}

uint8_t RecordReader::ReadU8() {
  uint8_t v = 0;
  Read(&v, 1);
  return v;
}

int32_t RecordReader::ReadI32() {
  uint8_t b[4];
  Read(b, 4);
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                              (static_cast<uint32_t>(b[2]) << 16) |
                              (static_cast<uint32_t>(b[3]) << 24));
}

GUID RecordReader::ReadGuid() {
  uint8_t b[16];
  Read(b, 16);
  GUID g{};
  g.Data1 = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
            (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
  g.Data2 = static_cast<uint16_t>(b[4] | (b[5] << 8));
  g.Data3 = static_cast<uint16_t>(b[6] | (b[7] << 8));
  for (int i = 0; i < 8; ++i) g.Data4[i] = b[8 + i];
  return g;
}

void RecordWriter::Write(const void* data, ULONG size) {
  ULONG done = 0;
  const HRESULT hr = stream_->Write(data, size, &done);
  if (FAILED(hr)) throw hr;
  if (hr != S_OK || done != size) throw S_FALSE;
}

void RecordWriter::WriteU8(uint8_t v) { Write(&v, 1); }

void RecordWriter::WriteI32(int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  const uint8_t b[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8),
                        static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 24)};
  Write(b, 4);
}

void RecordWriter::WriteGuid(const GUID& g) {
  uint8_t b[16] = {static_cast<uint8_t>(g.Data1),       static_cast<uint8_t>(g.Data1 >> 8),
                   static_cast<uint8_t>(g.Data1 >> 16), static_cast<uint8_t>(g.Data1 >> 24),
                   static_cast<uint8_t>(g.Data2),       static_cast<uint8_t>(g.Data2 >> 8),
                   static_cast<uint8_t>(g.Data3),       static_cast<uint8_t>(g.Data3 >> 8)};
  for (int i = 0; i < 8; ++i) b[8 + i] = g.Data4[i];
  Write(b, 16);
}

}  // namespace vx

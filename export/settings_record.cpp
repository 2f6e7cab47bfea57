/*
 * Moves settings fields to and from a host stream through small byte arrays, so the stored layout
 * depends on neither the machine's byte order nor struct padding. The typed methods all go through
 * Read or Write, which turn a failed or short transfer into a thrown HRESULT.
 */
#include "export/settings_record.h"

#include "core/byte_order.h"

namespace vx {

void RecordReader::Read(void* data, ULONG size) {
  ULONG done = 0;
  const HRESULT hr = stream_->Read(data, size, &done);
  if (FAILED(hr)) throw hr;
  // A success code other than S_OK counts as a short transfer even when done equals size.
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
  return static_cast<int32_t>(LoadLe32(b));
}

GUID RecordReader::ReadGuid() {
  uint8_t b[16];
  Read(b, 16);
  GUID g{};
  // The first three fields are stored as little-endian numbers; Data4 is a byte sequence and keeps
  // its order.
  g.Data1 = LoadLe32(b);
  g.Data2 = LoadLe16(b + 4);
  g.Data3 = LoadLe16(b + 6);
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
  uint8_t b[4];
  StoreLe32(b, static_cast<uint32_t>(v));
  Write(b, 4);
}

void RecordWriter::WriteGuid(const GUID& g) {
  uint8_t b[16];
  StoreLe32(b, g.Data1);
  StoreLe16(b + 4, g.Data2);
  StoreLe16(b + 6, g.Data3);
  for (int i = 0; i < 8; ++i) b[8 + i] = g.Data4[i];
  Write(b, 16);
}

}  // namespace vx

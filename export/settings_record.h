// Reading and writing an exporter's persisted settings record over any host stream.
// Records are little-endian with no gaps. A stream failure throws the stream's own result
// code (an HRESULT); a short transfer throws S_FALSE. The exporter decides what to return.
#pragma once

#include "comrt/objidl.h"

namespace vx {

class RecordReader {
 public:
  explicit RecordReader(IStream* stream) : stream_(stream) {}
  // Reads exactly size bytes.
  void Read(void* data, ULONG size);
  uint8_t ReadU8();
  int32_t ReadI32();
  GUID ReadGuid();

 private:
  IStream* stream_;
};

class RecordWriter {
 public:
  explicit RecordWriter(IStream* stream) : stream_(stream) {}
  // Writes exactly size bytes.
  void Write(const void* data, ULONG size);
  void WriteU8(uint8_t v);
  void WriteI32(int32_t v);
  void WriteGuid(const GUID& g);

 private:
  IStream* stream_;
};

}  // namespace vx

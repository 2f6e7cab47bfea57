// JpegEncoder: the owning writing stream that creates a JPEG file and compresses one row of
// the caller's 32-bit blue, green, red, alpha pixels per Write with libjpeg.
#pragma once

#include <cstdio>

#include "core/formats/jpeg_error_manager.h"
#include "core/metadata/image_metadata.h"
#include "core/streams.h"
#include "export/jpeg/jpeg_writer.h"

namespace vx {

class JpegEncoder : public OutputStream {
 public:
  JpegEncoder();
  // On the failure path: finishes what it can and closes the file, reporting nothing.
  ~JpegEncoder() override;

  void Close() override;
  // Compresses one row of width x 4 bytes (fewer: ERR_BAD_ARGUMENT); returns size, or 0
  // once every row has been written. A library error throws ERR_WRITE.
  int32_t Write(const uint8_t* row, int32_t size) override;
  // Writes the end of the file, flushes and closes it; any failure there throws ERR_WRITE.
  void Finish() override;

  // Creates or truncates the file and the compression object; throws ERR_OPEN.
  void Initialize(const char16_t* fileName);
  // Sets the library's parameters from params and starts compression, writing metadata's
  // density and markers (none when null); throws ERR_OPEN.
  void StartCompress(const JpegEncoderParams& params, const ImageMetadata* metadata = nullptr);

 private:
  // After a library error: the file closed, the object destroyed and zeroed.
  void Kill();
  // Finishes, destroys and closes; false when any of it failed.
  bool FinishFile();

  FILE* file_ = nullptr;
  jpeg_compress_struct cinfo_;
  JpegErrorManager err_;
};

}  // namespace vx

// JpegEncoder: the owning writing stream that creates a JPEG file and compresses one row of
// the caller's 32-bit blue, green, red, alpha pixels per Write with libjpeg.
#pragma once

#include <cstdio>

#include "core/formats/jpeg_error_manager.h"
#include "core/streams.h"

namespace vx {

// The forward DCT. The values are those of the settings record (and of the published
// tagVXT_JPEG_DCT); a stored value outside them is kept and compresses as JPEG_DCT_ISLOW.
enum JpegDctMethod : int32_t {
  JPEG_DCT_ISLOW = 0,  // accurate integer
  JPEG_DCT_IFAST = 1,  // fast integer
  JPEG_DCT_FLOAT = 2,  // floating point
};

// The writer's parameters; JpegExport keeps its settings in one and fills width and height
// only in the copy it hands to StartCompress.
struct JpegEncoderParams {
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t quality = 75;
  JpegDctMethod dctMethod = JPEG_DCT_ISLOW;
  int32_t smoothingFactor = 0;
  uint8_t baseline = 1;
  uint8_t grayscale = 0;
  uint8_t optimize = 0;
  uint8_t progressive = 0;
};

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
  // Sets the library's parameters from params and starts compression; throws ERR_OPEN.
  void StartCompress(const JpegEncoderParams& params);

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

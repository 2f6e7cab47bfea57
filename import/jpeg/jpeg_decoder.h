// JpegDecoder: the owning reading stream that decodes a JPEG file with libjpeg and delivers
// one row of 32-bit blue, green, red, alpha pixels per Read.
#pragma once

#include <cstdio>
#include <memory>

#include "core/decode_damage.h"
#include "core/formats/jpeg_error_manager.h"
#include "core/metadata/color_transform.h"
#include "core/metadata/image_metadata.h"
#include "core/streams.h"

namespace vx {

// What the importer learns from the header.
struct JpegImageInfo {
  int32_t width = 0;
  int32_t height = 0;
};

// What libjpeg's warnings said, filled inside its frames and so plain data only: the first one
// that costs rows and the first one that costs nothing.
struct JpegWarnings {
  struct Note {
    DamageKind kind = DamageKind::None;
    int32_t row = -1;
    char message[JMSG_LENGTH_MAX] = {};
  };
  Note loss;
  Note recovered;
  bool readingRows = false;  // false while the header is read and decompression starts
};

class JpegDecoder : public InputStream {
 public:
  JpegDecoder();
  ~JpegDecoder() override;

  // Aborts and destroys the decompression, closes the file.
  void Close() override;
  // Decodes the next row into buffer, which must hold the delivered width x 4 bytes (else
  // ERR_BAD_ARGUMENT).
  // Returns size, or 0 once every row has been delivered; a library error throws ERR_READ.
  int32_t Read(uint8_t* buffer, int32_t size) override;

  // Opens the file, reads the header and starts decompression, and fills the facts and the
  // metadata of the markers before the first scan; throws ERR_OPEN. Files whose output is
  // not grey, colour or four-component are refused, and so are files whose coefficients
  // libjpeg could not hold and sequential files with fewer bits than the picture has blocks.
  // The scans of a progressive file are read by the first Read.
  void Initialize(const char16_t* fileName, JpegImageInfo& info, ImageFacts& facts,
                  ImageMetadata& metadata);
  // Where libjpeg's warnings are noted from Initialize on; damage must outlive the decoder.
  void ReportDamageTo(DecodeDamage* damage) { damage_ = damage; }

  // Before the first Read: starts decoding again, from the file's first byte, at the smallest
  // of libjpeg's scales m/8 that gives at least width x height, and answers the size it
  // delivers (the stored size when no smaller scale serves, or when the file cannot be read
  // again from its start). A library error throws ERR_READ and leaves the decoder closed.
  JpegImageInfo ScaleTo(int32_t width, int32_t height);
  // Before the first Read: four-component rows converted to sRGB through profile (a CMYK
  // profile), or with a null or unusable one by plain inversion again. True when converted.
  bool ConvertCmykThrough(const Bytes* profile);

 private:
  // After a library error: the file closed, the object destroyed and zeroed.
  void Kill();
  // Turns one delivered row (grey or four-component) into blue, green, red, 255.
  void ConvertRow(uint8_t* row) const;
  // Hands what the warnings said so far on to damage_.
  void PassOnWarnings();

  FILE* file_ = nullptr;
  jpeg_decompress_struct cinfo_;
  JpegErrorManager err_;
  JpegWarnings warnings_;
  DecodeDamage* damage_ = nullptr;
  bool cmyk_ = false;
  bool invertedCmyk_ = false;
  bool outputStarted_ = false;  // a progressive file's scans are read by the first Read
  std::unique_ptr<ColorTransform> cmykToSrgb_;
  bool finished_ = false;  // every row delivered and the rest of the file read
};

}  // namespace vx

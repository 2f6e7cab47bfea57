// PngDecoder: an owning reading stream that opens a PNG file itself and hands each Read one
// row of 32-bit blue, green, red, alpha pixels decoded by libpng.
#pragma once

#include <png.h>

#include <cstdio>

#include "core/decode_damage.h"
#include "core/formats/png_format.h"
#include "core/metadata/image_metadata.h"
#include "core/streams.h"
#include "import/png/png_metadata_reader.h"

namespace vx {

class PngDecoder : public InputStream {
 public:
  PngDecoder() = default;
  ~PngDecoder() override;

  // Opens fileName, reads up to the image data, fixes the transformations and fills the
  // first eight fields of params, the facts and what the chunks before the image data hold.
  // Throws ERR_OPEN, ERR_NO_MEMORY, ERR_READ, ERR_UNSUPPORTED for a file whose rows would
  // not come out as width x 4 bytes. A file too short to hold its pixels even at deflate's
  // greatest expansion is noted as cut from row 0, and every Read then throws ERR_READ.
  void Initialize(const char16_t* fileName, PngImageParams& params, ImageFacts& facts,
                  ImageMetadata& metadata);

  // One row of the current pass into buffer; length must be the row size (width x 4).
  // Pixels the pass does not supply are left as they are.
  int32_t Read(uint8_t* buffer, int32_t length) override;

  // Finishes the file (errors ignored) when every row was read, releases the library
  // structures and closes the file.
  void Close() override;

  // Adds the metadata chunks after the image data, found without reading the image data.
  void ReadTrailingMetadata(ImageMetadata& metadata);
  // Where libpng's warnings and a failed row are noted from Initialize on; damage must outlive
  // the decoder.
  void ReportDamageTo(DecodeDamage* damage) { damage_ = damage; }
  // After the last row: reads the chunks after the image data, so that what they met is noted.
  void Finish();

  // What libpng said last, kept by its handlers inside its frames: plain data only.
  struct Messages {
    char error[128] = {};
    char warning[128] = {};  // the first warning not yet noted
  };

 private:
  FILE* file_ = nullptr;
  uint64_t fileSize_ = 0;
  png_structp pngStruct_ = nullptr;
  png_infop infoStruct_ = nullptr;
  PngChunkBound bound_;
  Messages messages_;
  DecodeDamage* damage_ = nullptr;
  int32_t passes_ = 1;
  int64_t rowsRead_ = 0;  // over all passes
  int32_t height_ = 0;
  bool finished_ = false;  // the chunks after the image data have been read
  bool cannotFill_ = false;
  // Set once libpng has reported an error: its state is then undefined, so Close only
  // destroys the structures instead of reading on.
  bool failed_ = false;

  void NoteWarnings();
  void NoteFailedRow();
};

}  // namespace vx

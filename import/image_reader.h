// What the format readers share. A reader opens a file and reads and checks its header (Open),
// then fills the caller's buffer of 32-bit pixels, bottom row first (ReadImage). Every failure
// throws an Errors value. Readers need no component runtime; the importer objects are built on
// them and turn a failure into E_FAIL.
#pragma once

#include <cstdint>

#include "core/decode_damage.h"
#include "core/metadata/image_metadata.h"
#include "core/streams.h"

namespace vx {

class ImageReader {
 public:
  ImageReader() = default;
  ImageReader(const ImageReader&) = delete;
  ImageReader& operator=(const ImageReader&) = delete;
  virtual ~ImageReader() = default;

  // Whether Open fills facts() and the metadata; a reader that leaves them at their defaults
  // says false, and its importer object then does not answer IZUZavezImageMetadata.
  static constexpr bool kStatesMetadata = false;

  // Opens fileName, reads and checks the header, and learns the picture's size.
  virtual void Open(const char16_t* fileName) = 0;
  // Fills width x height x 4 bytes at pixels; the caller has checked the buffer's size.
  virtual void ReadImage(uint8_t* pixels) = 0;

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  // Alpha bits per pixel that the file carries; 0 when it has none.
  int32_t alphaDeep() const { return alphaDeep_; }
  // How the file stores its samples, as Open found it.
  const ImageFacts& facts() const { return facts_; }
  // The metadata blocks and resolution that Open found, handed over to the importer object.
  ImageMetadata TakeMetadata() { return std::move(metadata_); }
  // What Open, then ReadImage, met; ReadImage notes it whether it returns or throws.
  const DecodeDamage& damage() const { return damage_; }

 protected:
  void SetPicture(int32_t width, int32_t height, int32_t alphaDeep) {
    width_ = width;
    height_ = height;
    alphaDeep_ = alphaDeep;
  }

  // Start of buffer row r (0 = bottom row).
  uint8_t* RowAt(uint8_t* pixels, int32_t r) const {
    return pixels + static_cast<size_t>(r) * static_cast<size_t>(width_) * 4;
  }
  // Reads height rows through the chain's head: file row i goes to buffer row i when the file
  // is stored bottom-up, to row height-1-i when top-down. A short row throws ERR_READ, and a
  // row that fails is noted as damage unless the stream beneath noted it first: from the row
  // on when top-down, from the top when bottom-up (the top rows are the ones not read).
  void ReadRowsThroughHead(uint8_t* pixels, bool topDown);

  InputChain chain_;
  ImageFacts facts_;
  ImageMetadata metadata_;
  DecodeDamage damage_;

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t alphaDeep_ = 0;
};

}  // namespace vx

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
  // Whether ConvertCmykThroughProfile can do anything; the importer object then answers
  // IZUZavezImportColor.
  static constexpr bool kConvertsCmyk = false;

  // Opens fileName, reads and checks the header, and learns the picture's size.
  virtual void Open(const char16_t* fileName) = 0;
  // Fills deliveredWidth x deliveredHeight x 4 bytes at pixels; the caller has checked the
  // buffer's size.
  virtual void ReadImage(uint8_t* pixels) = 0;
  // Asks, before ReadImage, for the picture at no less than width x height (each at least 1).
  // A reader whose decoder shrinks cheaply sets the smallest size it gives at or above that;
  // the others keep delivering the stored size, as this one does. A failure throws and leaves
  // the delivered size as it was.
  virtual void ScaleTo(int32_t width, int32_t height) {
    (void)width;
    (void)height;
  }

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  // Alpha bits per pixel that the file carries; 0 when it has none.
  int32_t alphaDeep() const { return alphaDeep_; }
  // The size ReadImage fills: the stored size unless ScaleTo chose a smaller one.
  int32_t deliveredWidth() const { return deliveredWidth_; }
  int32_t deliveredHeight() const { return deliveredHeight_; }
  // How the file stores its samples, as Open found it.
  const ImageFacts& facts() const { return facts_; }
  // The metadata blocks and resolution that Open found, handed over to the importer object.
  ImageMetadata TakeMetadata() { return std::move(metadata_); }
  // What the file keeps after its image data, added to metadata on the first question about it,
  // so that neither Open nor a host that never asks pays for the reading; throws nothing.
  virtual void ReadTrailingMetadata(ImageMetadata& metadata) { (void)metadata; }
  // Before ReadImage: whether CMYK samples are to be converted to sRGB through the file's own
  // profile; true when they will be, false when the file has none to convert (or no usable
  // profile), and then its pixels are as they were.
  virtual bool ConvertCmykThroughProfile(bool enable) {
    (void)enable;
    return false;
  }
  // What Open, then ReadImage, met; ReadImage notes it whether it returns or throws.
  const DecodeDamage& damage() const { return damage_; }

 protected:
  void SetPicture(int32_t width, int32_t height, int32_t alphaDeep) {
    width_ = width;
    height_ = height;
    alphaDeep_ = alphaDeep;
    deliveredWidth_ = width;
    deliveredHeight_ = height;
  }
  void SetDelivered(int32_t width, int32_t height) {
    deliveredWidth_ = width;
    deliveredHeight_ = height;
  }

  // Start of buffer row r (0 = bottom row) of the delivered picture.
  uint8_t* RowAt(uint8_t* pixels, int32_t r) const {
    return pixels + static_cast<size_t>(r) * static_cast<size_t>(deliveredWidth_) * 4;
  }
  // Reads the delivered picture's rows through the chain's head: file row i goes to buffer row
  // i when the file is stored bottom-up, to row height-1-i when top-down. A short row throws
  // ERR_READ, and a row that fails is noted as damage unless the stream beneath noted it first:
  // from the row on when top-down, from the top when bottom-up (the top rows are the ones not
  // read).
  void ReadRowsThroughHead(uint8_t* pixels, bool topDown);

  InputChain chain_;
  ImageFacts facts_;
  ImageMetadata metadata_;
  DecodeDamage damage_;

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t alphaDeep_ = 0;
  int32_t deliveredWidth_ = 0;
  int32_t deliveredHeight_ = 0;
};

}  // namespace vx

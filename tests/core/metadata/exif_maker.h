// EXIF blocks built with libexif for the tests, in either byte order, with an orientation tag
// and a camera make when asked.
#pragma once

#include <libexif/exif-data.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace vxtest {

inline void AddShort(ExifData* data, ExifTag tag, uint16_t value) {
  ExifEntry* e = exif_entry_new();
  exif_content_add_entry(data->ifd[EXIF_IFD_0], e);
  exif_entry_initialize(e, tag);
  exif_set_short(e->data, exif_data_get_byte_order(data), value);
  exif_entry_unref(e);
}

inline void AddAscii(ExifData* data, ExifTag tag, const std::string& text) {
  ExifEntry* e = exif_entry_new();
  exif_content_add_entry(data->ifd[EXIF_IFD_0], e);
  e->tag = tag;
  e->format = EXIF_FORMAT_ASCII;
  e->components = text.size() + 1;
  e->size = static_cast<unsigned>(text.size() + 1);
  e->data = static_cast<unsigned char*>(std::calloc(1, e->size));
  std::memcpy(e->data, text.c_str(), e->size);
  exif_entry_unref(e);
}

// The TIFF-structured block (no "Exif\0\0" in front).
inline std::vector<uint8_t> MakeExif(ExifByteOrder order, std::optional<uint16_t> orientation,
                                     const std::string& make = "") {
  ExifData* data = exif_data_new();
  exif_data_unset_option(data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_set_byte_order(data, order);
  if (orientation) AddShort(data, EXIF_TAG_ORIENTATION, *orientation);
  if (!make.empty()) AddAscii(data, EXIF_TAG_MAKE, make);
  unsigned char* out = nullptr;
  unsigned int size = 0;
  exif_data_save_data(data, &out, &size);
  std::vector<uint8_t> block;
  if (out != nullptr && size > 6) block.assign(out + 6, out + size);
  std::free(out);
  exif_data_unref(data);
  return block;
}

// The camera make of a block, read back with libexif; empty when missing.
inline std::string ExifMake(const std::vector<uint8_t>& block) {
  std::vector<uint8_t> framed = {'E', 'x', 'i', 'f', 0, 0};
  framed.insert(framed.end(), block.begin(), block.end());
  ExifData* data = exif_data_new_from_data(framed.data(), static_cast<unsigned>(framed.size()));
  std::string make;
  if (data != nullptr) {
    ExifEntry* e = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_MAKE);
    if (e != nullptr && e->data != nullptr) make.assign(reinterpret_cast<char*>(e->data));
    exif_data_unref(data);
  }
  return make;
}

}  // namespace vxtest

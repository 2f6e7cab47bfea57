#include "core/metadata/exif_block.h"

#include <libexif/exif-data.h>
#include <libexif/exif-log.h>
#include <libexif/exif-utils.h>

#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vx {

namespace {

constexpr uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};

struct ExifDataRelease {
  void operator()(ExifData* d) const { exif_data_unref(d); }
};
struct ExifLogRelease {
  void operator()(ExifLog* l) const { exif_log_unref(l); }
};
using ExifDataPtr = std::unique_ptr<ExifData, ExifDataRelease>;

void NoteCorruption(ExifLog*, ExifLogCode code, const char*, const char*, va_list, void* seen) {
  if (code == EXIF_LOG_CODE_CORRUPT_DATA || code == EXIF_LOG_CODE_NO_MEMORY) {
    *static_cast<bool*>(seen) = true;
  }
}

// libexif reads as many entries of a directory as fit and passes over the rest silently; a
// first directory whose entry table runs past the block is inconsistent all the same.
bool FirstDirectoryFits(const uint8_t* block, size_t size) {
  if (size < 8) return false;
  ExifByteOrder order;
  if (block[0] == 'I' && block[1] == 'I') {
    order = EXIF_BYTE_ORDER_INTEL;
  } else if (block[0] == 'M' && block[1] == 'M') {
    order = EXIF_BYTE_ORDER_MOTOROLA;
  } else {
    return false;
  }
  if (exif_get_short(block + 2, order) != 42) return false;
  const uint64_t offset = exif_get_long(block + 4, order);
  if (offset < 8 || offset + 2 > size) return false;
  const uint64_t entries = exif_get_short(block + offset, order);
  return offset + 2 + entries * 12 <= size;
}

// libexif finds a block by its "Exif\0\0" header, so the block is loaded behind one. The data
// is taken as it is: no tags added, none dropped. Null when damaged.
ExifDataPtr LoadBlock(const uint8_t* block, size_t size) {
  if (block == nullptr || size > UINT_MAX - sizeof(kExifHeader) || !FirstDirectoryFits(block, size))
    return nullptr;
  Bytes framed(sizeof(kExifHeader) + size);
  std::memcpy(framed.data(), kExifHeader, sizeof(kExifHeader));
  std::memcpy(framed.data() + sizeof(kExifHeader), block, size);
  ExifDataPtr data(exif_data_new());
  std::unique_ptr<ExifLog, ExifLogRelease> log(exif_log_new());
  if (!data || !log) return nullptr;
  bool corrupt = false;
  exif_log_set_func(log.get(), NoteCorruption, &corrupt);
  exif_data_log(data.get(), log.get());
  exif_data_unset_option(data.get(), EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
  exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_set_option(data.get(), EXIF_DATA_OPTION_DONT_CHANGE_MAKER_NOTE);
  exif_data_load_data(data.get(), framed.data(), static_cast<unsigned>(framed.size()));
  exif_data_log(data.get(), nullptr);
  const ExifContent* first = data->ifd[EXIF_IFD_0];
  if (corrupt || first == nullptr || first->count == 0) return nullptr;
  return data;
}

ExifEntry* OrientationEntry(ExifData* data) {
  ExifEntry* e = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
  if (e == nullptr || e->format != EXIF_FORMAT_SHORT || e->components < 1 || e->size < 2 ||
      e->data == nullptr) {
    return nullptr;
  }
  return e;
}

Bytes SaveBlock(ExifData* data) {
  unsigned char* out = nullptr;
  unsigned int size = 0;
  exif_data_save_data(data, &out, &size);
  Bytes block;
  if (out != nullptr && size > sizeof(kExifHeader))
    block.assign(out + sizeof(kExifHeader), out + size);
  std::free(out);
  return block;
}

}  // namespace

bool ExifBlockReadable(const uint8_t* data, size_t size) {
  return LoadBlock(data, size) != nullptr;
}

int32_t ExifOrientation(const Bytes& block) {
  ExifDataPtr data = LoadBlock(block.data(), block.size());
  if (!data) return 1;
  const ExifEntry* e = OrientationEntry(data.get());
  if (e == nullptr) return 1;
  const ExifShort value = exif_get_short(e->data, exif_data_get_byte_order(data.get()));
  return value >= 1 && value <= 8 ? value : 1;
}

Bytes ExifWithOrientation(const Bytes& block, int32_t orientation) {
  ExifDataPtr data = LoadBlock(block.data(), block.size());
  if (!data || orientation < 1 || orientation > 8) return block;
  if (ExifOrientation(block) == orientation) return block;
  ExifEntry* e = OrientationEntry(data.get());
  if (e == nullptr) {
    // A malformed tag (another format, no value) reads as 1; it gives way to a sound one.
    ExifContent* first = data->ifd[EXIF_IFD_0];
    if (ExifEntry* bad = exif_content_get_entry(first, EXIF_TAG_ORIENTATION)) {
      exif_content_remove_entry(first, bad);
    }
    ExifEntry* added = exif_entry_new();
    if (added == nullptr) return {};
    exif_content_add_entry(first, added);
    exif_entry_initialize(added, EXIF_TAG_ORIENTATION);
    exif_entry_unref(added);
    e = OrientationEntry(data.get());
    if (e == nullptr) return {};
  }
  exif_set_short(e->data, exif_data_get_byte_order(data.get()),
                 static_cast<ExifShort>(orientation));
  // A block that cannot be written again with the new value is dropped: keeping the old
  // value with turned pixels would turn them twice.
  Bytes saved = SaveBlock(data.get());
  if (saved.empty() || ExifOrientation(saved) != orientation) return {};
  return saved;
}

}  // namespace vx

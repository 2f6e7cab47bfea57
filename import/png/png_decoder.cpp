#include "import/png/png_decoder.h"

#include <sys/stat.h>

#include <cstring>
#include <limits>

#include "import/png/png_metadata_reader.h"
#include "platform/wide_name.h"

namespace vx {

namespace {

// libpng's handlers for reading: the message kept for the damage report, then as the shared
// ones do (an error jumps back, a warning lets the read go on).
void KeepMessage(char* to, size_t size, png_const_charp text) {
  std::strncpy(to, text != nullptr ? text : "", size - 1);
  to[size - 1] = '\0';
}

[[noreturn]] void ReadErrorHandler(png_structp png, png_const_charp text) {
  auto* m = static_cast<PngDecoder::Messages*>(png_get_error_ptr(png));
  if (m != nullptr) KeepMessage(m->error, sizeof m->error, text);
  png_longjmp(png, 1);
}

void ReadWarningHandler(png_structp png, png_const_charp text) {
  auto* m = static_cast<PngDecoder::Messages*>(png_get_error_ptr(png));
  if (m != nullptr && m->warning[0] == '\0') KeepMessage(m->warning, sizeof m->warning, text);
}

// Deflate expands at most 1032 to 1 (a 258-byte match in two bits), so a file cannot hold more
// pixel bytes than that many times its size; a header that declares more is a file cut short
// or made to cost memory, and is refused before any row exists.
constexpr uint64_t kDeflateMaxExpansion = 1032;
constexpr uint64_t kStreamSlack = 4096;

bool FileCanHoldPixels(uint64_t fileSize, png_uint_32 width, png_uint_32 height,
                       const PngImageParams& h) {
  const int channels = h.colorType == PNG_COLOR_TYPE_GRAY || h.colorType == PNG_COLOR_TYPE_PALETTE
                           ? 1
                       : h.colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                       : h.colorType == PNG_COLOR_TYPE_RGB        ? 3
                                                                  : 4;
  const uint64_t bits = uint64_t{width} * height * static_cast<uint64_t>(channels * h.bitDepth);
  return bits / 8 <= fileSize * kDeflateMaxExpansion + kStreamSlack;
}

// The fixed transformation order; afterwards every row is blue, green, red, alpha, 8 bits each.
void RequestTransformations(png_structp png, png_infop info, const PngImageParams& h) {
  if (h.colorType == PNG_COLOR_TYPE_PALETTE) png_set_expand(png);
  if (h.colorType == PNG_COLOR_TYPE_GRAY && h.bitDepth < 8) png_set_expand(png);
  if (h.bitDepth == 16) png_set_strip_16(png);
  if (h.colorType == PNG_COLOR_TYPE_GRAY || h.colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(png);
  }
  if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) png_set_expand(png);
  png_set_bgr(png);
  if ((h.colorType & PNG_COLOR_MASK_ALPHA) == 0) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
}

// The guarded functions below arm libpng's recovery point and hold nothing with a destructor
// across the library calls; they answer false when libpng jumped back. The header's sizes come
// out unsigned, to be checked before they become fields; the facts are taken before the
// transformations rewrite the header values.
bool ReadHeaderGuarded(png_structp png, png_infop info, FILE* file, PngChunkBound* bound,
                       uint64_t fileSize, png_uint_32* width, png_uint_32* height,
                       PngImageParams* h, ImageFacts* facts) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_init_io(png, file);
  PreparePngMetadataReading(png, bound, fileSize);
  bound->active = true;
  png_read_info(png, info);
  bound->active = false;
  png_get_IHDR(png, info, width, height, &h->bitDepth, &h->colorType, &h->interlaceType,
               &h->compressionType, &h->filterType);
  *facts = PngFacts(png, info);
  RequestTransformations(png, info, *h);
  h->passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return true;
}

bool ReadRowGuarded(png_structp png, png_bytep row) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_read_row(png, row, nullptr);
  return true;
}

bool ReadEndGuarded(png_structp png, PngChunkBound* bound) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  bound->active = true;  // the chunks after the image data are read (and dropped) too
  png_read_end(png, nullptr);
  return true;
}

// The transformed rows must be exactly width x 4 bytes, or the caller's layout would overrun.
bool RowsFitPixelLayout(png_structp png, png_infop info, png_uint_32 width, png_uint_32 height) {
  constexpr png_uint_32 kMaxWidth = std::numeric_limits<int32_t>::max() / 4;
  constexpr png_uint_32 kMaxHeight = std::numeric_limits<int32_t>::max();
  if (width == 0 || height == 0 || width > kMaxWidth || height > kMaxHeight) return false;
  return png_get_channels(png, info) == 4 && png_get_bit_depth(png, info) == 8 &&
         png_get_rowbytes(png, info) == static_cast<size_t>(width) * 4;
}

}  // namespace

PngDecoder::~PngDecoder() { Close(); }

void PngDecoder::Initialize(const char16_t* fileName, PngImageParams& params, ImageFacts& facts,
                            ImageMetadata& metadata) {
  file_ = WideFopen(fileName, "rb");
  if (file_ == nullptr) throw ERR_OPEN;
  struct stat st {};
  const uint64_t fileSize =
      ::fstat(fileno(file_), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  fileSize_ = fileSize;
  pngStruct_ = CreateBoundedPngReadStruct(&bound_, PngErrorHandler, PngWarningHandler);
  if (pngStruct_ == nullptr) throw ERR_NO_MEMORY;
  png_set_error_fn(pngStruct_, &messages_, ReadErrorHandler, ReadWarningHandler);
  infoStruct_ = png_create_info_struct(pngStruct_);
  if (infoStruct_ == nullptr) throw ERR_NO_MEMORY;
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  PngImageParams h = params;
  ImageFacts found;
  const bool read = ReadHeaderGuarded(pngStruct_, infoStruct_, file_, &bound_, fileSize, &width,
                                      &height, &h, &found);
  NoteWarnings();
  if (!read) {
    failed_ = true;
    throw ERR_READ;
  }
  if (!RowsFitPixelLayout(pngStruct_, infoStruct_, width, height)) throw ERR_UNSUPPORTED;
  if (!FileCanHoldPixels(fileSize, width, height, h)) {
    cannotFill_ = true;
    if (damage_ != nullptr)
      damage_->Note(DamageKind::Truncated, 0, CannotFillText(fileSize, width, height));
  }
  passes_ = h.passes;
  height_ = static_cast<int32_t>(height);
  h.width = static_cast<int32_t>(width);
  h.height = static_cast<int32_t>(height);
  params = h;
  facts = found;
  metadata = PngMetadata(pngStruct_, infoStruct_);
}

int32_t PngDecoder::Read(uint8_t* buffer, int32_t length) {
  if (pngStruct_ == nullptr || infoStruct_ == nullptr) throw ERR_INTERNAL;
  if (length < 0 || static_cast<size_t>(length) != png_get_rowbytes(pngStruct_, infoStruct_)) {
    throw ERR_BAD_ARGUMENT;
  }
  if (failed_ || cannotFill_) throw ERR_READ;
  if (!ReadRowGuarded(pngStruct_, buffer)) {
    failed_ = true;
    NoteWarnings();
    NoteFailedRow();
    throw ERR_READ;
  }
  ++rowsRead_;
  NoteWarnings();
  return length;
}

void PngDecoder::ReadTrailingMetadata(ImageMetadata& metadata) {
  if (file_ != nullptr) ReadPngTrailingMetadata(fileno(file_), fileSize_, metadata);
}

void PngDecoder::Finish() {
  if (finished_ || failed_ || cannotFill_ || pngStruct_ == nullptr || infoStruct_ == nullptr)
    return;
  finished_ = true;
  // Every pixel is in: whatever the tail meets (a damaged chunk, the file ending before its end
  // chunk) costs none.
  if (!ReadEndGuarded(pngStruct_, &bound_)) {
    failed_ = true;
    if (damage_ != nullptr) damage_->Note(DamageKind::Recovered, -1, messages_.error);
  }
  NoteWarnings();
}

void PngDecoder::NoteWarnings() {
  if (messages_.warning[0] == '\0') return;
  if (damage_ != nullptr) damage_->Note(DamageKind::Recovered, -1, messages_.warning);
  messages_.warning[0] = '\0';
}

// The row that failed, as the picture is seen: in an interlaced file every pass but the last
// reaches row 0, so a failure before the last pass costs it.
void PngDecoder::NoteFailedRow() {
  if (damage_ == nullptr || height_ <= 0) return;
  const auto pass = static_cast<int32_t>(rowsRead_ / height_);
  const auto row = static_cast<int32_t>(rowsRead_ % height_);
  const bool cut = std::feof(file_) != 0;
  damage_->Note(cut ? DamageKind::Truncated : DamageKind::Data, pass + 1 < passes_ ? 0 : row,
                messages_.error);
}

void PngDecoder::Close() {
  if (file_ != nullptr) {
    // Only a read that took every row goes on to the end: before that, libpng would inflate
    // the rest of the image data just to pass over it, which is what a caller that wanted
    // only the header (vximgio info) must not pay for.
    if (pngStruct_ != nullptr && infoStruct_ != nullptr && !failed_ && !finished_ &&
        rowsRead_ == int64_t{passes_} * height_) {
      (void)ReadEndGuarded(pngStruct_, &bound_);  // a damaged tail never fails a finished read
    }
    if (pngStruct_ != nullptr) png_destroy_read_struct(&pngStruct_, &infoStruct_, nullptr);
    pngStruct_ = nullptr;
    infoStruct_ = nullptr;
    std::fclose(file_);
    file_ = nullptr;
  }
  InputStream::Close();
}

}  // namespace vx

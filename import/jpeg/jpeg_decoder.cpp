#include "import/jpeg/jpeg_decoder.h"

#include <bit>
#include <cstring>

#include "platform/wide_name.h"

namespace vx {

namespace {

// Each guarded function arms the recovery point itself and returns false when libjpeg
// reported an error; none of them holds an object with a destructor.

bool GuardedCreate(jpeg_decompress_struct* cinfo, JpegErrorManager* err) {
  if (setjmp(err->recovery) != 0) return false;
  jpeg_create_decompress(cinfo);
  return true;
}

// Reads the header and picks the output: colour through the four-byte extended colour
// space, grey and CMYK as the library delivers them. False for any other output.
bool GuardedStart(jpeg_decompress_struct* cinfo, JpegErrorManager* err, FILE* file,
                  bool* accepted) {
  if (setjmp(err->recovery) != 0) return false;
  jpeg_stdio_src(cinfo, file);
  jpeg_read_header(cinfo, TRUE);
  *accepted = true;
  switch (cinfo->out_color_space) {
    case JCS_GRAYSCALE:
      *accepted = cinfo->num_components == 1;
      break;
    case JCS_RGB:
      *accepted = cinfo->num_components == 3;
      cinfo->out_color_space = JCS_EXT_BGRX;
      break;
    case JCS_CMYK:
      *accepted = cinfo->num_components == 4;
      break;
    default:
      *accepted = false;
      break;
  }
  if (!*accepted) return true;
  jpeg_start_decompress(cinfo);
  *accepted = cinfo->output_components == 1 || cinfo->output_components == 4;
  return true;
}

// 1 when a row was read, 0 when none is left, -1 on a library error.
int GuardedReadRow(jpeg_decompress_struct* cinfo, JpegErrorManager* err, uint8_t* row) {
  if (setjmp(err->recovery) != 0) return -1;
  if (cinfo->output_scanline >= cinfo->output_height) return 0;
  JSAMPROW rows[1] = {row};
  return jpeg_read_scanlines(cinfo, rows, 1) == 1 ? 1 : -1;
}

bool GuardedAbort(jpeg_decompress_struct* cinfo, JpegErrorManager* err) {
  if (setjmp(err->recovery) != 0) return false;
  jpeg_abort_decompress(cinfo);
  jpeg_destroy_decompress(cinfo);
  return true;
}

// The word-wide row loops put alpha in the high byte.
static_assert(std::endian::native == std::endian::little);

inline uint8_t MulDiv255(unsigned a, unsigned b) {
  return static_cast<uint8_t>((a * b + 127) / 255);
}

}  // namespace

JpegDecoder::JpegDecoder() {
  std::memset(&cinfo_, 0, sizeof(cinfo_));
  std::memset(&err_, 0, sizeof(err_));
}

JpegDecoder::~JpegDecoder() { JpegDecoder::Close(); }

void JpegDecoder::Kill() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  jpeg_destroy(reinterpret_cast<j_common_ptr>(&cinfo_));
  std::memset(&cinfo_, 0, sizeof(cinfo_));
}

void JpegDecoder::Close() {
  if (file_ != nullptr) {
    if (!GuardedAbort(&cinfo_, &err_)) jpeg_destroy(reinterpret_cast<j_common_ptr>(&cinfo_));
    std::memset(&cinfo_, 0, sizeof(cinfo_));
    std::fclose(file_);
    file_ = nullptr;
  }
  InputStream::Close();
}

void JpegDecoder::Initialize(const char16_t* fileName, JpegImageInfo& info) {
  cinfo_.err = InstallJpegErrorManager(err_);
  if (!GuardedCreate(&cinfo_, &err_)) {
    Kill();
    throw ERR_OPEN;
  }
  file_ = fileName != nullptr ? WideFopen(fileName, "rb") : nullptr;
  if (file_ == nullptr) {
    Kill();
    throw ERR_OPEN;
  }
  bool accepted = false;
  if (!GuardedStart(&cinfo_, &err_, file_, &accepted)) {
    Kill();
    throw ERR_OPEN;
  }
  if (!accepted) {
    Close();
    throw ERR_OPEN;
  }
  cmyk_ = cinfo_.out_color_space == JCS_CMYK;
  invertedCmyk_ = cmyk_ && cinfo_.saw_Adobe_marker;
  info = JpegImageInfo{};
  info.width = static_cast<int32_t>(cinfo_.image_width);
  info.height = static_cast<int32_t>(cinfo_.image_height);
}

int32_t JpegDecoder::Read(uint8_t* buffer, int32_t size) {
  if (static_cast<int64_t>(size) < static_cast<int64_t>(cinfo_.image_width) * 4)
    throw ERR_BAD_ARGUMENT;
  if (file_ == nullptr) return 0;
  // The library writes output_width x output_components <= width x 4 bytes, so the row is
  // decoded straight into the caller's buffer and widened there.
  const int got = GuardedReadRow(&cinfo_, &err_, buffer);
  if (got < 0) {
    Kill();
    throw ERR_READ;
  }
  if (got == 0) return 0;
  ConvertRow(buffer);
  return size;
}

void JpegDecoder::ConvertRow(uint8_t* row) const {
  const uint32_t width = cinfo_.output_width;
  if (cinfo_.output_components == 1) {
    // From the last pixel back, so that no grey byte is overwritten before it is read.
    for (uint32_t i = width; i-- > 0;) {
      const uint32_t pixel = 0xFF000000u | (static_cast<uint32_t>(row[i]) * 0x010101u);
      std::memcpy(row + 4 * static_cast<size_t>(i), &pixel, 4);
    }
  } else if (!cmyk_) {
    // Whole words, so that the compiler can vectorise the alpha fill.
    for (uint32_t i = 0; i < width; ++i) {
      uint32_t pixel;
      std::memcpy(&pixel, row + 4 * static_cast<size_t>(i), 4);
      pixel |= 0xFF000000u;
      std::memcpy(row + 4 * static_cast<size_t>(i), &pixel, 4);
    }
  } else {
    for (uint32_t i = 0; i < width; ++i) {
      uint8_t* p = row + 4 * static_cast<size_t>(i);
      const unsigned c = p[0], m = p[1], y = p[2], k = p[3];
      if (invertedCmyk_) {
        p[0] = MulDiv255(y, k);
        p[1] = MulDiv255(m, k);
        p[2] = MulDiv255(c, k);
      } else {
        p[0] = MulDiv255(255 - y, 255 - k);
        p[1] = MulDiv255(255 - m, 255 - k);
        p[2] = MulDiv255(255 - c, 255 - k);
      }
      p[3] = 255;
    }
  }
}

}  // namespace vx

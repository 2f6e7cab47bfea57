#include "export/jpeg/jpeg_encoder.h"

#include <cstring>

#include "export/jpeg/jpeg_metadata_writer.h"
#include "platform/wide_name.h"

namespace vx {

namespace {

// Each guarded function arms the recovery point itself and returns false when libjpeg
// reported an error; none of them holds an object with a destructor.

bool GuardedCreate(jpeg_compress_struct* cinfo, JpegErrorManager* err) {
  if (setjmp(err->recovery) != 0) return false;
  jpeg_create_compress(cinfo);
  return true;
}

bool GuardedAttach(jpeg_compress_struct* cinfo, JpegErrorManager* err, FILE* file) {
  if (setjmp(err->recovery) != 0) return false;
  jpeg_stdio_dest(cinfo, file);
  return true;
}

J_DCT_METHOD DctMethod(JpegDctMethod method) {
  switch (method) {
    case JPEG_DCT_IFAST:
      return JDCT_IFAST;
    case JPEG_DCT_FLOAT:
      return JDCT_FLOAT;
    default:
      return JDCT_ISLOW;
  }
}

// resolution: the JFIF density to state, or null for the library's default.
bool GuardedStart(jpeg_compress_struct* cinfo, JpegErrorManager* err, const JpegEncoderParams* p,
                  const Resolution* resolution) {
  if (setjmp(err->recovery) != 0) return false;
  cinfo->image_width = p->width;
  cinfo->image_height = p->height;
  cinfo->input_components = 4;
  // Rows arrive as blue, green, red and a free fourth byte, so alpha never reaches the file.
  cinfo->in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, p->quality, p->baseline != 0 ? TRUE : FALSE);
  cinfo->dct_method = DctMethod(p->dctMethod);
  if (p->grayscale != 0) jpeg_set_colorspace(cinfo, JCS_GRAYSCALE);
  if (p->optimize != 0) cinfo->optimize_coding = TRUE;
  // After the colour space, so that the script fits one or three components.
  if (p->progressive != 0) jpeg_simple_progression(cinfo);
  cinfo->smoothing_factor = p->smoothingFactor;
  if (resolution != nullptr) SetJpegDensity(cinfo, *resolution);
  jpeg_start_compress(cinfo, TRUE);
  return true;
}

// 1 when the row was taken, 0 when every row has been written, -1 on a library error.
int GuardedWriteRow(jpeg_compress_struct* cinfo, JpegErrorManager* err, const uint8_t* row) {
  if (setjmp(err->recovery) != 0) return -1;
  if (cinfo->next_scanline >= cinfo->image_height) return 0;
  JSAMPROW rows[1] = {const_cast<uint8_t*>(row)};
  return jpeg_write_scanlines(cinfo, rows, 1) == 1 ? 1 : -1;
}

// Writes the rest of the data and the end marker and flushes; the stdio destination reports
// a failed write or flush as a library error.
bool GuardedFinish(jpeg_compress_struct* cinfo, JpegErrorManager* err) {
  if (setjmp(err->recovery) != 0) return false;
  jpeg_finish_compress(cinfo);
  return true;
}

}  // namespace

JpegEncoder::JpegEncoder() {
  std::memset(&cinfo_, 0, sizeof(cinfo_));
  std::memset(&err_, 0, sizeof(err_));
}

JpegEncoder::~JpegEncoder() { JpegEncoder::Close(); }

void JpegEncoder::Kill() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  jpeg_destroy(reinterpret_cast<j_common_ptr>(&cinfo_));
  std::memset(&cinfo_, 0, sizeof(cinfo_));
}

bool JpegEncoder::FinishFile() {
  const bool finished = GuardedFinish(&cinfo_, &err_);
  jpeg_destroy(reinterpret_cast<j_common_ptr>(&cinfo_));
  std::memset(&cinfo_, 0, sizeof(cinfo_));
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  return finished && closed;
}

void JpegEncoder::Close() {
  if (file_ != nullptr) FinishFile();
  OutputStream::Close();
}

void JpegEncoder::Finish() {
  if (file_ == nullptr) throw ERR_WRITE;
  if (!FinishFile()) throw ERR_WRITE;
}

void JpegEncoder::Initialize(const char16_t* fileName) {
  cinfo_.err = InstallJpegErrorManager(err_);
  if (!GuardedCreate(&cinfo_, &err_)) {
    Kill();
    throw ERR_OPEN;
  }
  file_ = fileName != nullptr ? WideFopen(fileName, "wb") : nullptr;
  if (file_ == nullptr || !GuardedAttach(&cinfo_, &err_, file_)) {
    Kill();
    throw ERR_OPEN;
  }
}

void JpegEncoder::StartCompress(const JpegEncoderParams& params, const ImageMetadata* metadata) {
  if (file_ == nullptr) throw ERR_OPEN;
  const bool anyMetadata = metadata != nullptr && !metadata->Empty();
  const JpegMetadataMarkers markers =
      anyMetadata ? MakeJpegMetadataMarkers(*metadata, params.grayscale != 0)
                  : JpegMetadataMarkers{};
  if (!GuardedStart(&cinfo_, &err_, &params, anyMetadata ? &metadata->resolution : nullptr) ||
      (anyMetadata && !GuardedWriteJpegMetadata(&cinfo_, &err_, &markers))) {
    Kill();
    throw ERR_OPEN;
  }
}

int32_t JpegEncoder::Write(const uint8_t* row, int32_t size) {
  if (static_cast<int64_t>(size) < static_cast<int64_t>(cinfo_.image_width) * 4)
    throw ERR_BAD_ARGUMENT;
  if (file_ == nullptr) return 0;
  const int taken = GuardedWriteRow(&cinfo_, &err_, row);
  if (taken < 0) {
    Kill();
    throw ERR_WRITE;
  }
  return taken == 0 ? 0 : size;
}

}  // namespace vx

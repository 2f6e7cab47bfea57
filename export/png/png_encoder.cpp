#include "export/png/png_encoder.h"

#include "export/png/png_metadata_writer.h"
#include "platform/wide_name.h"

namespace vx {

namespace {

// The guarded functions arm libpng's recovery point and hold nothing with a destructor across
// the library calls; they answer false when libpng jumped back.
void SetPalette(png_structp png, png_infop info, const PngRowFormat& format) {
  png_color entries[256];
  const int32_t count = format.paletteSize < 256 ? format.paletteSize : 256;
  for (int32_t i = 0; i < count; ++i) {
    entries[i].red = format.paletteRgb[3 * i];
    entries[i].green = format.paletteRgb[3 * i + 1];
    entries[i].blue = format.paletteRgb[3 * i + 2];
  }
  png_set_PLTE(png, info, entries, count);
  if (format.alphaCount > 0) {
    png_set_tRNS(png, info, format.paletteAlpha, format.alphaCount, nullptr);
  }
}

bool WriteHeaderGuarded(png_structp png, png_infop info, PngImageParams* params,
                        const PngMetadataChunks* chunks, const PngRowFormat* format) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(params->width),
               static_cast<png_uint_32>(params->height), params->bitDepth, params->colorType,
               params->interlaceType, params->compressionType, params->filterType);
  if (format->paletteSize > 0) SetPalette(png, info, *format);
  if (chunks != nullptr) SetPngMetadata(png, info, *chunks);
  png_set_compression_level(png, params->compressionLevel);
  if (format->filters != 0) png_set_filter(png, PNG_FILTER_TYPE_BASE, format->filters);
  png_write_info(png, info);
  if (format->bgr) png_set_bgr(png);
  if (params->bitDepth < 8) png_set_packing(png);
  params->passes = params->interlaceType == 1 ? png_set_interlace_handling(png) : 1;
  return true;
}

// Bytes of one row as the caller hands it: unpacked samples, one byte per index.
size_t InputRowBytes(png_structp png, png_infop info, const PngImageParams& params) {
  if (params.bitDepth >= 8) return png_get_rowbytes(png, info);
  return static_cast<size_t>(params.width);
}

bool WriteRowGuarded(png_structp png, png_const_bytep row) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_write_row(png, row);
  return true;
}

bool WriteEndGuarded(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_free_data(png, info, PNG_FREE_EXIF, -1);  // written before the image data, not again
  png_write_end(png, info);
  return true;
}

}  // namespace

PngEncoder::~PngEncoder() { Close(); }

void PngEncoder::Initialize(const char16_t* fileName) {
  file_ = WideFopen(fileName, "wb");
  if (file_ == nullptr) throw ERR_OPEN;
  pngStruct_ =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorHandler, PngWarningHandler);
  if (pngStruct_ == nullptr) throw ERR_NO_MEMORY;
  infoStruct_ = png_create_info_struct(pngStruct_);
  if (infoStruct_ == nullptr) throw ERR_NO_MEMORY;
  png_init_io(pngStruct_, file_);
}

void PngEncoder::StartWrite(PngImageParams& params, const ImageMetadata* metadata,
                            const PngRowFormat* format) {
  if (pngStruct_ == nullptr || infoStruct_ == nullptr) throw ERR_INTERNAL;
  // Negative sizes would reach libpng as huge unsigned values; it refuses them as well.
  if (params.width < 0 || params.height < 0) throw ERR_BAD_ARGUMENT;
  // Made before the guarded step, which may hold nothing with a destructor. libpng keeps its
  // own copies of what it is given, so the chunks need not outlive the header.
  const bool anyMetadata = metadata != nullptr && !metadata->Empty();
  const PngMetadataChunks chunks =
      anyMetadata ? MakePngMetadataChunks(*metadata) : PngMetadataChunks{};
  const PngRowFormat defaults;
  if (failed_ ||
      !WriteHeaderGuarded(pngStruct_, infoStruct_, &params, anyMetadata ? &chunks : nullptr,
                          format != nullptr ? format : &defaults)) {
    failed_ = true;
    throw ERR_WRITE;
  }
  rowBytes_ = InputRowBytes(pngStruct_, infoStruct_, params);
}

int32_t PngEncoder::Write(const uint8_t* buffer, int32_t length) {
  if (pngStruct_ == nullptr || infoStruct_ == nullptr) throw ERR_INTERNAL;
  if (length < 0 || static_cast<size_t>(length) != rowBytes_) throw ERR_BAD_ARGUMENT;
  if (failed_ || !WriteRowGuarded(pngStruct_, buffer)) {
    failed_ = true;
    throw ERR_WRITE;
  }
  return length;
}

bool PngEncoder::Release() {
  if (file_ == nullptr) return true;
  bool ok = !failed_;
  if (ok && pngStruct_ != nullptr && infoStruct_ != nullptr) {
    ok = WriteEndGuarded(pngStruct_, infoStruct_);
  }
  if (pngStruct_ != nullptr) png_destroy_write_struct(&pngStruct_, &infoStruct_);
  pngStruct_ = nullptr;
  infoStruct_ = nullptr;
  // stdio keeps the tail of the file buffered, so a full disk often shows only here.
  if (std::fclose(file_) != 0) ok = false;
  file_ = nullptr;
  return ok;
}

void PngEncoder::Finish() {
  if (!Release()) throw ERR_WRITE;
}

void PngEncoder::Close() { (void)Release(); }

}  // namespace vx

/*
 * Encodes a bottom-up BGRA buffer through libwebp and writes the result to a file. Arguments and
 * settings are checked before the file is opened, so a rejected call leaves an existing file as it
 * was. Without metadata chunks the encoder's output goes straight to the file through a callback;
 * with them it is first collected in memory, because AddWebpMetadata works on the finished stream.
 * Failures leave as thrown error codes, and local objects release the picture, the memory and the
 * file on the way out.
 */
#include "webgif/codec/webp_writer.h"

#include <webp/encode.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <memory>

#include "core/errors.h"
#include "platform/file_access.h"
#include "webgif/codec/webp_metadata.h"

namespace vx {

namespace {

// What libwebp's writer reports into: the file, and whether a write failed.
struct FileSink {
  // Borrowed: WriteWebpFile owns the file and keeps it open until encoding has ended.
  BufferedFile* file;
  bool failed = false;
};

// libwebp calls this for each piece of output; returning 0 makes it give up the encoding.
int WriteToSink(const uint8_t* data, size_t size, const WebPPicture* picture) {
  auto* sink = static_cast<FileSink*>(picture->custom_ptr);
  while (size > 0) {
    // The count travels as int32_t, so a larger piece is split: 3,000,000,000 bytes go as
    // 2,147,483,647 and then 852,516,353.
    const auto chunk = static_cast<int32_t>(std::min<size_t>(size, INT_MAX));
    if (sink->file->Write(data, chunk) != chunk) {
      sink->failed = true;
      return 0;
    }
    data += chunk;
    size -= static_cast<size_t>(chunk);
  }
  return 1;
}

// A picture that frees its planes with itself.
class Picture {
 public:
  Picture() {
    // Fails when the header and the linked library disagree on their interface version. The
    // destructor does not run after this throw.
    if (!WebPPictureInit(&picture_)) throw ERR_INTERNAL;
  }
  ~Picture() { WebPPictureFree(&picture_); }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  WebPPicture* get() { return &picture_; }

 private:
  WebPPicture picture_;
};

// The encoded picture in memory, freed with the writer.
class MemoryWriter {
 public:
  MemoryWriter() { WebPMemoryWriterInit(&writer_); }
  ~MemoryWriter() { WebPMemoryWriterClear(&writer_); }
  MemoryWriter(const MemoryWriter&) = delete;
  MemoryWriter& operator=(const MemoryWriter&) = delete;
  WebPMemoryWriter* get() { return &writer_; }

 private:
  WebPMemoryWriter writer_;
};

WebPConfig MakeConfig(const WebpSettings& settings) {
  WebPConfig config;
  // Gives every field libwebp's default first, so those not set below are defined.
  if (!WebPConfigInit(&config)) throw ERR_INTERNAL;
  config.quality = static_cast<float>(settings.quality);
  config.method = settings.method;
  config.lossless = settings.lossless != 0 ? 1 : 0;
  // Lossless means the buffer comes back as it was, also where alpha hides the colour.
  config.exact = config.lossless;
  // Catches settings out of range, such as quality 101 or method 7, while no file has been touched
  // yet.
  if (!WebPValidateConfig(&config)) throw ERR_BAD_ARGUMENT;
  return config;
}

// The sink's own flag is looked at first; codes other than the two memory ones also come out as
// ERR_WRITE.
Errors EncodeFailure(WebPEncodingError error, const FileSink& sink) {
  if (sink.failed || error == VP8_ENC_ERROR_BAD_WRITE) return ERR_WRITE;
  if (error == VP8_ENC_ERROR_OUT_OF_MEMORY || error == VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY)
    return ERR_NO_MEMORY;
  return ERR_WRITE;
}

bool WriteAll(BufferedFile& file, const uint8_t* data, size_t size) {
  while (size > 0) {
    const auto chunk = static_cast<int32_t>(std::min<size_t>(size, INT_MAX));
    if (file.Write(data, chunk) != chunk) return false;
    data += chunk;
    size -= static_cast<size_t>(chunk);
  }
  return true;
}

bool CarriesChunks(const ImageMetadata* m) {
  return m != nullptr && (!m->iccProfile.empty() || !m->exif.empty() || !m->xmp.empty());
}

}  // namespace

void WriteWebpFile(const char16_t* fileName, int32_t width, int32_t height, const uint8_t* data,
                   const WebpSettings& settings, const ImageMetadata* metadata) {
  if (width < 1 || height < 1 || width > kWebpMaxSide || height > kWebpMaxSide || data == nullptr)
    throw ERR_BAD_ARGUMENT;
  const WebPConfig config = MakeConfig(settings);
  const std::unique_ptr<BufferedFile> file = BufferedFile::Open(fileName, FILE_WRITE | FILE_CREATE);
  if (!file) throw ERR_OPEN;
  Picture picture;
  WebPPicture* pic = picture.get();
  // Has to be set before the import, which fills ARGB planes for lossless and YUV planes for lossy
  // according to it.
  pic->use_argb = config.lossless;
  pic->width = width;
  pic->height = height;
  // The top row is the buffer's last; a negative stride walks the rows from there.
  const int stride = width * 4;
  // For 100 x 50 pixels the stride is 400 and top is data + 19600; the next row down is read at
  // 19200, the last at 0.
  const uint8_t* top = data + static_cast<ptrdiff_t>(height - 1) * stride;
  if (!WebPPictureImportBGRA(pic, top, -stride)) throw ERR_NO_MEMORY;
  FileSink sink{file.get()};
  if (!CarriesChunks(metadata)) {
    pic->writer = &WriteToSink;
    pic->custom_ptr = &sink;
    if (!WebPEncode(&config, pic)) throw EncodeFailure(pic->error_code, sink);
  } else {
    MemoryWriter memory;
    pic->writer = &WebPMemoryWrite;
    pic->custom_ptr = memory.get();
    if (!WebPEncode(&config, pic)) throw EncodeFailure(pic->error_code, sink);
    const Bytes assembled = AddWebpMetadata(memory.get()->mem, memory.get()->size, *metadata);
    if (!WriteAll(*file, assembled.data(), assembled.size())) throw ERR_WRITE;
  }
  // Closing counts as part of the writing, so a failure here is reported too.
  if (!file->Close()) throw ERR_WRITE;
}

}  // namespace vx

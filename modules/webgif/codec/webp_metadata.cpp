/*
 * Copies the metadata blocks out of a WebP file held in memory, and builds a new file with such
 * blocks put in. Reading asks the container's feature flags first and fetches a chunk only when
 * its flag is set, so a missing block is no error. Writing sets the chunks and then assembles, and
 * a failure in either step throws.
 */
#include "webgif/codec/webp_metadata.h"

#include <webp/demux.h>
#include <webp/mux.h>

#include <memory>

#include "core/errors.h"
#include "core/metadata/exif_block.h"

namespace vx {

namespace {

struct DemuxerDeleter {
  void operator()(WebPDemuxer* demuxer) const { WebPDemuxDelete(demuxer); }
};
struct MuxDeleter {
  void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};

// Takes the first chunk of that name, or nothing when there is none; the iterator points into the
// file's memory, hence the copy.
Bytes Chunk(WebPDemuxer* demuxer, const char* fourcc) {
  WebPChunkIterator it;
  if (!WebPDemuxGetChunk(demuxer, fourcc, 1, &it)) return {};
  Bytes bytes(it.chunk.bytes, it.chunk.bytes + it.chunk.size);
  WebPDemuxReleaseChunkIterator(&it);
  return bytes;
}

// An empty block leaves a chunk already in the file alone; any other replaces it.
void SetChunk(WebPMux* mux, const char* fourcc, const Bytes& bytes) {
  if (bytes.empty()) return;
  const WebPData data = {bytes.data(), bytes.size()};
  const WebPMuxError error = WebPMuxSetChunk(mux, fourcc, &data, 1);
  if (error == WEBP_MUX_MEMORY_ERROR) throw ERR_NO_MEMORY;
  if (error != WEBP_MUX_OK) throw ERR_WRITE;
}

}  // namespace

ImageMetadata ReadWebpMetadata(const uint8_t* file, size_t size) {
  ImageMetadata m;
  const WebPData data = {file, size};
  const std::unique_ptr<WebPDemuxer, DemuxerDeleter> demuxer(WebPDemux(&data));
  if (!demuxer) return m;
  const uint32_t flags = WebPDemuxGetI(demuxer.get(), WEBP_FF_FORMAT_FLAGS);
  if ((flags & ICCP_FLAG) != 0) m.iccProfile = Chunk(demuxer.get(), "ICCP");
  if ((flags & EXIF_FLAG) != 0) {
    const Bytes exif = Chunk(demuxer.get(), "EXIF");
    m.exif = ExifWithoutHeader(exif.data(), exif.size());
  }
  if ((flags & XMP_FLAG) != 0) m.xmp = Chunk(demuxer.get(), "XMP ");
  return m;
}

ImageFacts WebpFacts(bool alpha) {
  ImageFacts f;
  f.bitsPerChannel = 8;
  f.colorType = alpha ? ColorType::Rgba : ColorType::Rgb;
  return f;
}

Bytes AddWebpMetadata(const uint8_t* file, size_t size, const ImageMetadata& metadata) {
  const WebPData data = {file, size};
  // With 0 the muxer refers to the caller's bytes instead of copying them, so they must last until
  // the assembly.
  const std::unique_ptr<WebPMux, MuxDeleter> mux(WebPMuxCreate(&data, 0));
  if (!mux) throw ERR_WRITE;
  SetChunk(mux.get(), "ICCP", metadata.iccProfile);
  SetChunk(mux.get(), "EXIF", metadata.exif);
  SetChunk(mux.get(), "XMP ", metadata.xmp);
  WebPData assembled;
  WebPDataInit(&assembled);
  const WebPMuxError error = WebPMuxAssemble(mux.get(), &assembled);
  if (error == WEBP_MUX_MEMORY_ERROR) throw ERR_NO_MEMORY;
  if (error != WEBP_MUX_OK) throw ERR_WRITE;
  Bytes out;
  // libwebp allocated the assembled file and nothing here owns it, so it is freed by hand even
  // when the copy throws.
  try {
    out.assign(assembled.bytes, assembled.bytes + assembled.size);
  } catch (...) {
    WebPDataClear(&assembled);
    throw;
  }
  WebPDataClear(&assembled);
  return out;
}

}  // namespace vx

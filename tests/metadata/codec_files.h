// PNG and JPEG files made and read in memory through the codecs' metadata functions, for the
// metadata tests: a small picture, the record written before the image data, and what a
// reader finds in it.
#pragma once

#include <png.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/metadata/image_metadata.h"
#include "export/jpeg/jpeg_metadata_writer.h"
#include "export/png/png_metadata_writer.h"
#include "import/jpeg/jpeg_metadata_reader.h"
#include "import/png/png_metadata_reader.h"

namespace vxtest {

using vx::Bytes;

// --- PNG -----------------------------------------------------------------------------------
inline bool WritePngGuarded(png_structp png, png_infop info, FILE* file,
                            const vx::PngMetadataChunks* chunks, bool withMetadata) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, 2, 2, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (withMetadata) vx::SetPngMetadata(png, info, *chunks);
  png_write_info(png, info);
  png_byte row[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  png_write_row(png, row);
  png_write_row(png, row);
  png_write_end(png, info);
  return true;
}

// The file's bytes; empty when libpng failed.
inline Bytes WritePng(const vx::ImageMetadata& m, bool withMetadata = true) {
  char* data = nullptr;
  size_t size = 0;
  FILE* file = open_memstream(&data, &size);
  png_structp png = png_create_write_struct(
      PNG_LIBPNG_VER_STRING, nullptr, [](png_structp p, png_const_charp) { png_longjmp(p, 1); },
      [](png_structp, png_const_charp) {});
  png_infop info = png_create_info_struct(png);
  const vx::PngMetadataChunks chunks = vx::MakePngMetadataChunks(m);
  const bool ok = WritePngGuarded(png, info, file, &chunks, withMetadata);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
  Bytes bytes;
  if (ok) bytes.assign(data, data + size);
  std::free(data);
  return bytes;
}

inline bool ReadPngGuarded(png_structp png, png_infop info, FILE* file, uint64_t size,
                           vx::ImageFacts* facts) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_init_io(png, file);
  vx::PreparePngMetadataReading(png, size);
  png_read_info(png, info);
  *facts = vx::PngFacts(png, info);
  return true;
}

// What a reader found in a file.
struct CodecRead {
  bool ok = false;
  vx::ImageFacts facts;
  vx::ImageMetadata metadata;
};

inline CodecRead ReadPng(const Bytes& bytes) {
  CodecRead r;
  FILE* file = fmemopen(const_cast<uint8_t*>(bytes.data()), bytes.size(), "rb");
  png_structp png = png_create_read_struct(
      PNG_LIBPNG_VER_STRING, nullptr, [](png_structp p, png_const_charp) { png_longjmp(p, 1); },
      [](png_structp, png_const_charp) {});
  png_infop info = png_create_info_struct(png);
  r.ok = ReadPngGuarded(png, info, file, bytes.size(), &r.facts);
  if (r.ok) r.metadata = vx::PngMetadata(png, info);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return r;
}

// --- JPEG ----------------------------------------------------------------------------------
// A hand-made APP2 ICC_PROFILE marker: sequence number, count and a piece of the profile.
struct IccPiece {
  uint8_t sequence;
  uint8_t count;
  Bytes data;
};

inline bool WriteJpegGuarded(jpeg_compress_struct* c, vx::JpegErrorManager* err,
                             const vx::ImageMetadata* m, const vx::JpegMetadataMarkers* markers,
                             const std::vector<IccPiece>* pieces) {
  if (setjmp(err->recovery) != 0) return false;
  c->image_width = 8;
  c->image_height = 8;
  c->input_components = 3;
  c->in_color_space = JCS_RGB;
  jpeg_set_defaults(c);
  vx::SetJpegDensity(c, m->resolution);
  jpeg_start_compress(c, TRUE);
  if (!vx::GuardedWriteJpegMetadata(c, err, markers)) return false;
  for (const IccPiece& p : *pieces) {
    jpeg_write_m_header(c, JPEG_APP0 + 2, static_cast<unsigned>(14 + p.data.size()));
    for (const char ch : std::string("ICC_PROFILE")) jpeg_write_m_byte(c, ch);
    jpeg_write_m_byte(c, 0);
    jpeg_write_m_byte(c, p.sequence);
    jpeg_write_m_byte(c, p.count);
    for (uint8_t b : p.data) jpeg_write_m_byte(c, b);
  }
  JSAMPLE row[8 * 3] = {};
  JSAMPROW rows[1] = {row};
  while (c->next_scanline < c->image_height) jpeg_write_scanlines(c, rows, 1);
  jpeg_finish_compress(c);
  return true;
}

inline Bytes WriteJpeg(const vx::ImageMetadata& m, const std::vector<IccPiece>& pieces = {}) {
  jpeg_compress_struct c{};
  vx::JpegErrorManager err{};
  c.err = vx::InstallJpegErrorManager(err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  const vx::JpegMetadataMarkers markers = vx::MakeJpegMetadataMarkers(m, false);
  const bool ok = WriteJpegGuarded(&c, &err, &m, &markers, &pieces);
  jpeg_destroy_compress(&c);
  Bytes bytes;
  if (ok) bytes.assign(out, out + size);
  std::free(out);
  return bytes;
}

inline bool ReadJpegGuarded(jpeg_decompress_struct* d, vx::JpegErrorManager* err,
                            const Bytes* bytes) {
  if (setjmp(err->recovery) != 0) return false;
  jpeg_mem_src(d, bytes->data(), static_cast<unsigned long>(bytes->size()));
  vx::SaveJpegMetadataMarkers(d);
  jpeg_read_header(d, TRUE);
  return true;
}

inline CodecRead ReadJpeg(const Bytes& bytes) {
  CodecRead r;
  jpeg_decompress_struct d{};
  vx::JpegErrorManager err{};
  d.err = vx::InstallJpegErrorManager(err);
  jpeg_create_decompress(&d);
  JOCTET* profile = nullptr;
  unsigned length = 0;
  r.ok =
      ReadJpegGuarded(&d, &err, &bytes) && vx::GuardedReadIccProfile(&d, &err, &profile, &length);
  if (r.ok) {
    r.facts = vx::JpegFacts(&d);
    r.metadata = vx::JpegMetadata(&d, profile, length);
  }
  jpeg_destroy_decompress(&d);
  return r;
}

}  // namespace vxtest

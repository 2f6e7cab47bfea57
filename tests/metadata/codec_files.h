// PNG and JPEG files written and read through the codecs (the writers with a metadata record,
// the readers' facts and record), for the metadata tests; and JPEG files with hand-made APP2
// ICC_PROFILE markers, for the chains the writer never makes.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/formats/jpeg_error_manager.h"
#include "core/metadata/image_metadata.h"
#include "export/jpeg/jpeg_writer.h"
#include "export/png/png_writer.h"
#include "import/jpeg/jpeg_reader.h"
#include "import/png/png_reader.h"
#include "tests/support/test_support.h"

namespace vxtest {

using vx::Bytes;

// The small picture every file here holds: 8 x 8, B, G, R, A varying with the position.
inline Bytes SmallPicture() {
  Bytes p(8 * 8 * 4);
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 13 + 7);
  return p;
}

// The file a writer made, as bytes; with metadata null the writer is called without a record.
template <class Write>
Bytes Written(const char* extension, Write write) {
  TempDir dir;
  const auto path = dir / (std::string("file") + extension);
  write(Wide(path));
  return ReadFileBytes(path);
}

inline Bytes WritePng(const vx::ImageMetadata* m) {
  return Written(".png", [m](const std::u16string& name) {
    vx::PngImageParams settings;
    settings.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    settings.bitDepth = 8;
    settings.compressionLevel = 6;
    vx::WritePngFile(name.c_str(), 8, 8, SmallPicture().data(), settings, m);
  });
}

inline Bytes WriteJpeg(const vx::ImageMetadata* m, bool grey = false) {
  return Written(".jpg", [m, grey](const std::u16string& name) {
    vx::JpegEncoderParams settings;
    settings.grayscale = grey ? 1 : 0;
    vx::WriteJpegFile(name.c_str(), 8, 8, SmallPicture().data(), settings, m);
  });
}

// What a reader found in a file.
struct CodecRead {
  bool ok = false;
  vx::ImageFacts facts;
  vx::ImageMetadata metadata;
};

template <class Reader>
CodecRead ReadWith(const Bytes& bytes, const char* extension) {
  TempDir dir;
  const auto path = dir / (std::string("file") + extension);
  WriteFileBytes(path, bytes);
  CodecRead r;
  Reader reader;
  try {
    reader.Open(Wide(path).c_str());
    Bytes pixels(static_cast<size_t>(reader.width()) * reader.height() * 4);
    reader.ReadImage(pixels.data());
    r.ok = true;
  } catch (...) {
    return r;
  }
  r.facts = reader.facts();
  r.metadata = reader.TakeMetadata();
  return r;
}

inline CodecRead ReadPng(const Bytes& bytes) { return ReadWith<vx::PngReader>(bytes, ".png"); }
inline CodecRead ReadJpeg(const Bytes& bytes) { return ReadWith<vx::JpegReader>(bytes, ".jpg"); }

// A hand-made APP2 ICC_PROFILE marker: sequence number, count and a piece of the profile.
struct IccPiece {
  uint8_t sequence;
  uint8_t count;
  Bytes data;
};

inline bool WritePiecesGuarded(jpeg_compress_struct* c, vx::JpegErrorManager* err,
                               const std::vector<IccPiece>* pieces) {
  if (setjmp(err->recovery) != 0) return false;
  c->image_width = 8;
  c->image_height = 8;
  c->input_components = 3;
  c->in_color_space = JCS_RGB;
  jpeg_set_defaults(c);
  jpeg_start_compress(c, TRUE);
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

inline Bytes WriteJpegWithPieces(const std::vector<IccPiece>& pieces) {
  jpeg_compress_struct c{};
  vx::JpegErrorManager err{};
  c.err = vx::InstallJpegErrorManager(err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  const bool ok = WritePiecesGuarded(&c, &err, &pieces);
  jpeg_destroy_compress(&c);
  Bytes bytes;
  if (ok) bytes.assign(out, out + size);
  std::free(out);
  return bytes;
}

}  // namespace vxtest

// GIF files for the tests, written by giflib's encoder from a description: the screen, its
// global colour table, and frames with their offsets, local tables, interlacing and
// transparency index.
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <vector>

namespace vxtest {

struct GifFrame {
  int left = 0;
  int top = 0;
  int width = 1;
  int height = 1;
  bool interlace = false;
  std::vector<GifColorType> localMap;  // none when empty; a power of two entries otherwise
  int transparent = -1;                // the control block's transparency index, -1 for none
  std::vector<uint8_t> indices;        // width x height, top row first
};

struct GifPicture {
  int width = 1;
  int height = 1;
  std::vector<GifColorType> globalMap;  // none when empty
  std::vector<GifFrame> frames;
};

inline int AppendToVector(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

// Frame rows in the order the file stores them: the four passes when interlaced.
inline std::vector<int> StoredRowOrder(int height, bool interlace) {
  std::vector<int> rows;
  if (!interlace) {
    for (int y = 0; y < height; ++y) rows.push_back(y);
    return rows;
  }
  const int start[4] = {0, 4, 2, 1};
  const int step[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    for (int y = start[pass]; y < height; y += step[pass]) rows.push_back(y);
  }
  return rows;
}

inline bool WriteFrame(GifFileType* gif, const GifFrame& f) {
  if (f.transparent >= 0) {
    GraphicsControlBlock control = {DISPOSAL_UNSPECIFIED, false, 10, f.transparent};
    GifByteType block[4];
    EGifGCBToExtension(&control, block);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block) != GIF_OK) return false;
  }
  ColorMapObject* map =
      f.localMap.empty() ? nullptr
                         : GifMakeMapObject(static_cast<int>(f.localMap.size()), f.localMap.data());
  const bool described =
      EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, map) == GIF_OK;
  GifFreeMapObject(map);
  if (!described) return false;
  for (int y : StoredRowOrder(f.height, f.interlace)) {
    std::vector<GifPixelType> line(f.indices.begin() + static_cast<ptrdiff_t>(y) * f.width,
                                   f.indices.begin() + static_cast<ptrdiff_t>(y + 1) * f.width);
    if (EGifPutLine(gif, line.data(), f.width) != GIF_OK) return false;
  }
  return true;
}

// The file's bytes; empty when giflib refused the description.
inline std::vector<uint8_t> WriteGif(const GifPicture& p) {
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, &AppendToVector, &error);
  if (gif == nullptr) return {};
  EGifSetGifVersion(gif, true);
  ColorMapObject* global =
      p.globalMap.empty()
          ? nullptr
          : GifMakeMapObject(static_cast<int>(p.globalMap.size()), p.globalMap.data());
  bool ok = EGifPutScreenDesc(gif, p.width, p.height, 8, 0, global) == GIF_OK;
  GifFreeMapObject(global);
  for (const GifFrame& f : p.frames) ok = ok && WriteFrame(gif, f);
  ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
  return ok ? out : std::vector<uint8_t>();
}

// A table of count colours (a power of two), each entry distinct.
inline std::vector<GifColorType> ColourTable(int count, int seed = 0) {
  std::vector<GifColorType> map;
  map.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    map.push_back({static_cast<GifByteType>(i * 37 + seed), static_cast<GifByteType>(255 - i * 11),
                   static_cast<GifByteType>(i * 5 + seed * 3)});
  }
  return map;
}

// width x height indices below count that vary along rows and columns.
inline std::vector<uint8_t> Indices(int width, int height, int count) {
  std::vector<uint8_t> v;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) v.push_back(static_cast<uint8_t>((x * 3 + y * 5) % count));
  }
  return v;
}

}  // namespace vxtest

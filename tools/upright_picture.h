// The picture of an open importer as a person is meant to see it: turned as its EXIF
// orientation says, rows from the top, and where it has alpha, laid over a checkerboard so that
// what is transparent shows as such.
#pragma once

#include <cstdint>
#include <vector>

#include "vximgio/vximgio.h"

namespace cli {

struct UprightPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;  // B, G, R, A with A 255; rows top-down
};

struct PictureRequest {
  LONG width = 0;  // as stored, before turning
  LONG height = 0;
  LONG orientation = 1;
  bool alpha = false;  // the file has alpha: lay it over the checkerboard
  // Where it will be drawn: its cells, and its size in pixels there.
  int columns = 1;
  int rows = 1;
  int drawnWidth = 1;
  int drawnHeight = 1;
};

// Reads and turns the picture; answers the import's failure code, if any. The checkerboard's
// squares are two cells wide and one high, their edges on the cells' edges; a picture with
// alpha smaller than its drawn size is first enlarged a whole number of times, so that the
// squares stay sharp. Throws std::bad_alloc when its buffers cannot be had.
HRESULT ReadUprightPicture(IZUZavezImport* image, const PictureRequest& request,
                           UprightPicture& picture);

}  // namespace cli

// What the TIFF tests share: a folder with small source pictures made by Pillow, files made
// from them by other tools (ImageMagick, libtiff's tiffcp and tiffcrop, Pillow, exiftool), and
// the pixels those tools' own decoders see, in the image buffer's layout (blue, green, red,
// alpha; rows bottom-up).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/modules/webgif/support/pillow_frame.h"
#include "tests/support/test_support.h"

namespace vxtest {

using Bytes = std::vector<uint8_t>;

// The pictures are 37 x 23: no tile, strip or byte boundary falls on their edges.
inline constexpr int kTiffTestWidth = 37;
inline constexpr int kTiffTestHeight = 23;

// Whether the tools the TIFF tests use are here; a test without them is skipped (and fails
// under scripts/test, which needs them).
inline bool HaveTiffTools() {
  bool all = !PillowPython().empty();
  all = HaveTool("convert", "imagemagick") && all;
  all = HaveTool("tiffcp", "libtiff-tools") && all;
  all = HaveTool("exiftool", "libimage-exiftool-perl") && all;
  return all;
}

// Runs a shell command in folder; true when it succeeded.
inline bool Shell(const std::filesystem::path& folder, const std::string& command) {
  return RunCommand("cd '" + folder.string() + "' && (" + command + ") >/dev/null 2>&1") == 0;
}

// Writes the sources: rgb.png (every channel varying), rgba.png (the same with alpha running
// through 0 to 255), gray.png, and a 16-bit RGB and grey picture whose samples are no
// multiples of 257, rgb16.tif and gray16.tif (uncompressed, by ImageMagick).
inline bool MakeTiffSources(const std::filesystem::path& folder) {
  const std::string script =
      "import sys\n"
      "from PIL import Image\n"
      "w, h = int(sys.argv[1]), int(sys.argv[2])\n"
      "rgba = Image.new('RGBA', (w, h))\n"
      "for y in range(h):\n"
      "    for x in range(w):\n"
      "        rgba.putpixel((x, y), ((x * 7 + y * 3) % 256, (y * 11 + x * 2) % 256,\n"
      "                               (255 - x * 5 - y * 2) % 256, (x * 13 + y * 29) % 256))\n"
      "rgba.putpixel((0, 0), (10, 20, 30, 0))\n"
      "rgba.putpixel((1, 0), (40, 50, 60, 255))\n"
      "rgba.save('rgba.png')\n"
      "rgba.convert('RGB').save('rgb.png')\n"
      "rgba.convert('L').save('gray.png')\n";
  const std::string size = std::to_string(kTiffTestWidth) + " " + std::to_string(kTiffTestHeight);
  const std::string geometry =
      std::to_string(kTiffTestWidth) + "x" + std::to_string(kTiffTestHeight);
  return Shell(folder, PillowPython() + " -c \"" + script + "\" " + size) &&
         Shell(folder, "convert -seed 7 -size " + geometry +
                           " plasma:fractal -depth 16 -compress none rgb16.tif") &&
         Shell(folder, "convert -seed 9 -size " + geometry +
                           " plasma:fractal -colorspace gray -depth 16 -compress none gray16.tif");
}

// ImageMagick's decode of the first page: 8 bits per channel, as convert writes RGBA; empty
// when it refuses the file.
inline Bytes MagickPixels(const std::filesystem::path& file, int* width, int* height) {
  const std::filesystem::path raw = file.string() + ".magick.rgba";
  std::string size;
  if (RunCommand("identify -format '%w %h' '" + file.string() + "[0]' 2>/dev/null", &size) != 0 ||
      RunCommand("convert '" + file.string() + "[0]' -depth 8 'RGBA:" + raw.string() +
                 "' 2>/dev/null") != 0) {
    return {};
  }
  std::istringstream(size) >> *width >> *height;
  const Bytes rgba = ReadFileBytes(raw);
  const size_t row = static_cast<size_t>(*width) * 4;
  if (*width <= 0 || *height <= 0 || rgba.size() != row * static_cast<size_t>(*height)) return {};
  Bytes out(rgba.size());
  for (int y = 0; y < *height; ++y) {
    const uint8_t* in = &rgba[static_cast<size_t>(y) * row];
    uint8_t* to = &out[static_cast<size_t>(*height - 1 - y) * row];
    for (size_t x = 0; x < row; x += 4) {
      to[x] = in[x + 2];
      to[x + 1] = in[x + 1];
      to[x + 2] = in[x];
      to[x + 3] = in[x + 3];
    }
  }
  return out;
}

// Pillow's decode of the first page, or empty.
inline Bytes PillowPixels(const std::filesystem::path& file, int* width, int* height) {
  const PillowFrame frame = PillowFirstFrame(file, file.string() + ".pillow.rgba");
  *width = frame.width;
  *height = frame.height;
  return frame.read ? frame.pixels : Bytes();
}

// The largest difference of two bytes at one place; 256 when the sizes differ.
inline int MaxDifference(const Bytes& a, const Bytes& b) {
  if (a.size() != b.size()) return 256;
  int most = 0;
  for (size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(int{a[i]} - int{b[i]}));
  return most;
}

// What a command prints, its trailing newline removed.
inline std::string Printed(const std::string& command) {
  std::string out;
  if (RunCommand(command + " 2>/dev/null", &out) != 0) return "(failed)";
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

}  // namespace vxtest

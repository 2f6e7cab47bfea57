// Pillow's view of a file's first frame, turned into the image buffer's layout (blue, green,
// red, alpha; rows bottom-up), so that a decode can be compared with it byte for byte.
#pragma once

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace vxtest {

struct PillowFrame {
  bool read = false;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

// Pillow's Image.open, frame 0, convert("RGBA"); read is false when Pillow is missing or
// refused the file. out names a scratch file for the raw pixels.
inline PillowFrame PillowFirstFrame(const std::filesystem::path& file,
                                    const std::filesystem::path& out) {
  PillowFrame frame;
  const std::string python = PillowPython();
  if (python.empty()) return frame;
  const std::string script =
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1])\n"
      "im.seek(0)\n"
      "rgba = im.convert('RGBA')\n"
      "open(sys.argv[2], 'wb').write(rgba.tobytes())\n"
      "print(rgba.size[0], rgba.size[1])\n";
  std::string printed;
  if (RunCommand(python + " -c \"" + script + "\" '" + file.string() + "' '" + out.string() +
                     "' 2>/dev/null",
                 &printed) != 0) {
    return frame;
  }
  std::istringstream(printed) >> frame.width >> frame.height;
  const std::vector<uint8_t> rgba = ReadFileBytes(out);
  const size_t row = static_cast<size_t>(frame.width) * 4;
  if (frame.width <= 0 || frame.height <= 0 || rgba.size() != row * frame.height) return frame;
  frame.pixels.resize(rgba.size());
  for (int y = 0; y < frame.height; ++y) {
    const uint8_t* in = &rgba[static_cast<size_t>(y) * row];
    uint8_t* to = &frame.pixels[static_cast<size_t>(frame.height - 1 - y) * row];
    for (size_t x = 0; x < row; x += 4) {
      to[x] = in[x + 2];
      to[x + 1] = in[x + 1];
      to[x + 2] = in[x];
      to[x + 3] = in[x + 3];
    }
  }
  frame.read = true;
  return frame;
}

}  // namespace vxtest

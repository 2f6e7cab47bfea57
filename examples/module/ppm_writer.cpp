/*
 * Turns the bottom-up pixel buffer into a PPM file. WritePpmFile writes the text header, then has
 * PlainRow or RawRow format each row into one reused string and passes it to Write, which throws
 * on a short write.
 */
#include "ppm/ppm_writer.h"

#include <memory>
#include <string>

#include "core/checked.h"
#include "core/errors.h"
#include "platform/file_access.h"

namespace vx {

namespace {

constexpr size_t kPlainLine = 70;

void Write(BufferedFile& file, const void* data, size_t size) {
  if (file.Write(data, static_cast<int32_t>(size)) != static_cast<int32_t>(size)) throw ERR_WRITE;
}

// One buffer row, the picture's top first, as the file's red, green, blue bytes.
void RawRow(const uint8_t* in, int32_t width, std::string& out) {
  out.clear();
  for (int32_t x = 0; x < width; ++x, in += 4) {
    out += static_cast<char>(in[2]);
    out += static_cast<char>(in[1]);
    out += static_cast<char>(in[0]);
  }
}

void PlainRow(const uint8_t* in, int32_t width, std::string& out) {
  out.clear();
  size_t lineStart = 0;
  for (int32_t x = 0; x < width; ++x, in += 4) {
    for (const int s : {2, 1, 0}) {
      const std::string sample = std::to_string(in[s]);
      // The 1 counts the separating space: after 66 characters a three-digit sample makes 70 and
      // stays, after 67 it would make 71 and starts a new line.
      if (out.size() - lineStart + sample.size() + 1 > kPlainLine) {
        out += '\n';
        lineStart = out.size();
      } else if (out.size() > lineStart) {
        out += ' ';
      }
      out += sample;
    }
  }
  // Ending the row's last line lets the next call count from zero.
  out += '\n';
}

}  // namespace

void WritePpmFile(const char16_t* fileName, int32_t width, int32_t height, const uint8_t* data,
                  bool plain) {
  const int32_t rowBytes = PixelRowBytes(width);
  std::unique_ptr<BufferedFile> file = BufferedFile::Open(fileName, FILE_WRITE | FILE_CREATE);
  if (!file) throw ERR_OPEN;
  const std::string header = std::string(plain ? "P3\n" : "P6\n") + std::to_string(width) + " " +
                             std::to_string(height) + "\n255\n";
  Write(*file, header.data(), header.size());
  std::string row;
  for (int32_t r = height - 1; r >= 0; --r) {
    // Multiplied as size_t because a large picture's offset can exceed 32 bits.
    const uint8_t* in = data + static_cast<size_t>(r) * static_cast<size_t>(rowBytes);
    plain ? PlainRow(in, width, row) : RawRow(in, width, row);
    Write(*file, row.data(), row.size());
  }
  if (!file->Close()) throw ERR_WRITE;
}

}  // namespace vx

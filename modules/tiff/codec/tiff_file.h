// TiffFile: one libtiff handle on a file named in UTF-16, opened with this module's limits and
// handlers. libtiff's warnings and errors go to the handle's own list, never to the standard
// error stream, and no single allocation of libtiff's may exceed kMaxLibtiffAllocation, so that
// sizes a damaged file claims are refused before the memory exists.
#pragma once

#include <tiffio.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tiff/codec/tiff_directory.h"

namespace vx {

inline constexpr tmsize_t kMaxLibtiffAllocation = tmsize_t{512} << 20;

// What libtiff said about one handle, in order, each at most a line; the list stops growing
// after kMaxMessages.
struct TiffMessages {
  static constexpr size_t kMaxMessages = 64;
  std::vector<std::string> warnings;
  std::vector<std::string> errors;
};

class TiffFile {
 public:
  // Opens for reading; throws ERR_OPEN (no such file or not readable) or ERR_BAD_FORMAT (no
  // TIFF header or first directory that libtiff accepts).
  static TiffFile OpenForReading(const char16_t* fileName);
  // Creates or truncates the file and opens it for writing a classic or a BigTIFF file in
  // byte order order; throws ERR_OPEN.
  static TiffFile OpenForWriting(const char16_t* fileName, bool bigTiff, ByteOrder order);

  TiffFile(TiffFile&&) noexcept = default;
  TiffFile& operator=(TiffFile&&) noexcept = default;
  ~TiffFile();  // closes; what a written file still had to write is lost without Finish

  TIFF* get() const { return tif_.get(); }
  const TiffMessages& messages() const { return *messages_; }

  // The file's bytes, read beside libtiff without moving its position.
  ByteSource& source() { return *source_; }

  // Writes what libtiff still holds (the directory of a written file) and closes. Throws
  // ERR_WRITE when that fails.
  void Finish();

  // The end of a file being written, rounded up to an even offset: where bytes written with
  // WriteAt go ahead of what libtiff writes next, which it always places at the end.
  uint64_t EvenEnd();
  // Writes bytes at offset of a file being written. Throws ERR_WRITE.
  void WriteAt(uint64_t offset, const Bytes& bytes);

 private:
  struct Closer {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
  };
  class FileSource;

  TiffFile() = default;
  static TiffFile Open(const char16_t* fileName, bool write, const char* mode);

  std::unique_ptr<TiffMessages> messages_;
  std::unique_ptr<TIFF, Closer> tif_;
  std::unique_ptr<ByteSource> source_;
  int fd_ = -1;  // owned by libtiff once tif_ exists
};

}  // namespace vx

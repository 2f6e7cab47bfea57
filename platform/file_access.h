// Buffered file access under the file streams: open, sequential read and write, seek, close.
// Reads of a few bytes (run-length headers) are served from a buffer, never one system call
// per byte. Results follow the multimedia file calls: counts, -1 on failure.
#pragma once

#include <cstdint>
#include <memory>

namespace vx {

// Open flags of the file layer.
enum FileOpenFlags : uint32_t {
  FILE_READ = 0x0,
  FILE_WRITE = 0x1,
  FILE_READWRITE = 0x2,
  FILE_CREATE = 0x1000,  // create, or truncate an existing file
};

class BufferedFile {
 public:
  // Null when the name is not valid UTF-16 or the file cannot be opened as asked.
  static std::unique_ptr<BufferedFile> Open(const char16_t* name, uint32_t flags);
  ~BufferedFile();  // closes; a failure here is not reported

  BufferedFile(const BufferedFile&) = delete;
  BufferedFile& operator=(const BufferedFile&) = delete;

  // Bytes read (short only at the end of the file), or -1 on failure.
  int32_t Read(void* buffer, int32_t length);
  // Bytes taken, or -1 on failure. Buffered: a later failure shows in Flush or Close.
  int32_t Write(const void* buffer, int32_t length);
  // origin: SEEK_SET, SEEK_CUR or SEEK_END. New position from the start, or -1.
  int64_t Seek(int64_t offset, int origin);
  // Writes out buffered bytes; false on failure.
  bool Flush();
  // Flushes and closes; false when anything failed.
  bool Close();

 private:
  explicit BufferedFile(int fd);
  bool FillReadBuffer();
  bool WriteAll(const uint8_t* data, size_t length);

  int fd_;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t readPos_ = 0;    // next byte to deliver
  size_t readEnd_ = 0;    // end of valid read data
  size_t writeUsed_ = 0;  // bytes waiting to be written
  bool failed_ = false;   // a buffered write failed
};

}  // namespace vx

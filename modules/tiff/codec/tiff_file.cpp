/*
 * Opens a TIFF file through libtiff on a descriptor opened here, and keeps that descriptor for raw
 * access beside libtiff. Open installs the allocation limit and message handlers before the handle
 * exists, so faults during opening are recorded too. FileSource, EvenEnd and WriteAt share the
 * descriptor, which belongs to the libtiff handle, so they must not be used after Finish. Writers
 * need Finish to learn whether the last data reached the file.
 */
#include "tiff/codec/tiff_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "core/errors.h"
#include "platform/wide_name.h"

namespace vx {

namespace {

// Kept as one line each; libtiff's messages name the module and the fault.
void Keep(std::vector<std::string>& list, const char* module, const char* format, va_list args) {
  // Once the list is full, later messages are dropped and the earliest stay.
  if (list.size() >= TiffMessages::kMaxMessages) return;
  char text[256];
  std::vsnprintf(text, sizeof text, format, args);
  // An exception must not unwind through libtiff's C frames, which call this.
  try {
    list.push_back(std::string(module != nullptr ? module : "libtiff") + ": " + text);
  } catch (...) {  // a message lost to a lack of memory is no reason to stop libtiff
  }
}

int KeepWarning(TIFF*, void* messages, const char* module, const char* format, va_list args) {
  Keep(static_cast<TiffMessages*>(messages)->warnings, module, format, args);
  return 1;  // handled: libtiff's own handler, which prints, is not called
}

// Only records the text; the failure itself reaches the caller through the result of the libtiff
// call.
int KeepError(TIFF*, void* messages, const char* module, const char* format, va_list args) {
  Keep(static_cast<TiffMessages*>(messages)->errors, module, format, args);
  return 1;
}

struct OptionsRelease {
  void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

int OpenDescriptor(const char16_t* fileName, bool write) {
  const auto path = WideToUtf8(fileName);
  if (!path || path->empty()) return -1;
  // O_TRUNC empties an existing file here, before libtiff has accepted anything.
  const int flags = write ? O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC : O_RDONLY | O_CLOEXEC;
  int fd = -1;
  do {
    fd = ::open(path->c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  struct stat st {};
  // Opening a directory for reading succeeds, so it has to be turned away by its type.
  if (fd >= 0 && (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

// Reads with pread, so that libtiff's position on the same descriptor stays where it was.
class TiffFile::FileSource : public ByteSource {
 public:
  // Borrows the descriptor and does not close it.
  explicit FileSource(int fd) : fd_(fd) {}
  uint64_t Size() const override {
    struct stat st {};
    return ::fstat(fd_, &st) == 0 && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  }
  bool ReadAt(uint64_t offset, void* out, size_t size) override {
    auto* to = static_cast<uint8_t*>(out);
    while (size > 0) {
      if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
      // pread may deliver less than asked, so the loop goes on from where it stopped. A result of
      // 0 is the end of the file, which makes a range beyond it fail, perhaps with out partly
      // filled.
      const ssize_t n = ::pread(fd_, to, size, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      to += n;
      offset += static_cast<uint64_t>(n);
      size -= static_cast<size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
};

TiffFile TiffFile::Open(const char16_t* fileName, bool write, const char* mode) {
  TiffFile file;
  // On the heap because libtiff keeps the raw pointer given below, which must stay valid when the
  // TiffFile is moved.
  file.messages_ = std::make_unique<TiffMessages>();
  const std::unique_ptr<TIFFOpenOptions, OptionsRelease> options(TIFFOpenOptionsAlloc());
  if (!options) throw ERR_NO_MEMORY;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxLibtiffAllocation);
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), &KeepError, file.messages_.get());
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), &KeepWarning, file.messages_.get());
  const int fd = OpenDescriptor(fileName, write);
  if (fd < 0) throw ERR_OPEN;
  TIFF* tif = TIFFFdOpenExt(fd, "tiff", mode, options.get());
  if (tif == nullptr) {
    ::close(fd);  // libtiff takes the descriptor only with the handle
    throw write ? ERR_OPEN : ERR_BAD_FORMAT;
  }
  // Owned from here on, so that a throw from make_unique below still releases the handle.
  file.tif_.reset(tif);
  file.fd_ = fd;
  file.source_ = std::make_unique<FileSource>(fd);
  return file;
}

TiffFile TiffFile::OpenForReading(const char16_t* fileName) {
  // Read through the descriptor rather than a mapping, which a file cut short by another
  // process would turn into a fault.
  return Open(fileName, false, "rm");
}

TiffFile TiffFile::OpenForWriting(const char16_t* fileName, bool bigTiff, ByteOrder order) {
  // In libtiff's modes 8 asks for BigTIFF, and b or l for the byte order: a little-endian BigTIFF
  // is "w8l".
  const char* mode = nullptr;
  if (bigTiff) {
    mode = order == ByteOrder::Big ? "w8b" : "w8l";
  } else {
    mode = order == ByteOrder::Big ? "wb" : "wl";
  }
  return Open(fileName, true, mode);
}

TiffFile::~TiffFile() = default;

void TiffFile::Finish() {
  if (!tif_) return;
  // Flushed separately because closing a libtiff handle returns no result. The handle is released
  // before the throw, and a second call does nothing.
  const bool flushed = TIFFFlush(tif_.get()) == 1;
  tif_.reset();
  if (!flushed) throw ERR_WRITE;
}

uint64_t TiffFile::EvenEnd() {
  // Moves the position libtiff shares, unlike pread and pwrite. An end of 101 gives 102; the byte
  // skipped reads as zero once something is written after it.
  const off_t end = ::lseek(fd_, 0, SEEK_END);
  if (end < 0) throw ERR_WRITE;
  return static_cast<uint64_t>(end) + (static_cast<uint64_t>(end) & 1);
}

void TiffFile::WriteAt(uint64_t offset, const Bytes& bytes) {
  const uint8_t* data = bytes.data();
  size_t size = bytes.size();
  while (size > 0) {
    // A short write is continued from where it stopped; a result of 0 counts as failure, so the
    // loop cannot spin.
    const ssize_t n = ::pwrite(fd_, data, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw ERR_WRITE;
    data += n;
    offset += static_cast<uint64_t>(n);
    size -= static_cast<size_t>(n);
  }
}

}  // namespace vx

/*
 * Puts one 64 KiB buffer between callers and a file descriptor. The buffer holds either unread
 * input or unwritten output, never both, so a change of direction first settles the other side:
 * Read and Seek flush waiting output, and Write moves the kernel position back over unread input.
 * A failed write sets failed_, after which Write and Flush refuse to go on, because it is unknown
 * how much reached the file.
 */
#include "platform/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/wide_name.h"

namespace vx {

namespace {
constexpr size_t kBufferSize = 64 * 1024;

int OpenFlags(uint32_t flags) {
  int f = O_CLOEXEC;
  // FILE_READWRITE is tested first and so wins over FILE_WRITE. FILE_READ is zero and cannot be
  // tested, which makes reading the fallback.
  if (flags & FILE_READWRITE) {
    f |= O_RDWR;
  } else if (flags & FILE_WRITE) {
    f |= O_WRONLY;
  } else {
    f |= O_RDONLY;
  }
  if (flags & FILE_CREATE) f |= O_CREAT | O_TRUNC;
  return f;
}
}  // namespace

std::unique_ptr<BufferedFile> BufferedFile::Open(const char16_t* name, uint32_t flags) {
  const auto path = WideToUtf8(name);
  if (!path || path->empty()) return nullptr;
  int fd = -1;
  do {
    fd = ::open(path->c_str(), OpenFlags(flags), 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  struct stat st {};
  // Opening a directory for reading succeeds on POSIX systems, so it has to be turned away here.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<BufferedFile>(new BufferedFile(fd));
}

BufferedFile::BufferedFile(int fd) : fd_(fd), buffer_(new uint8_t[kBufferSize]) {}

BufferedFile::~BufferedFile() { Close(); }

bool BufferedFile::FillReadBuffer() {
  readPos_ = readEnd_ = 0;
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.get(), kBufferSize);
    if (n >= 0) {
      // Zero bytes also count as success; the empty buffer is how Read recognizes the end of the
      // file.
      readEnd_ = static_cast<size_t>(n);
      return true;
    }
    if (errno != EINTR) return false;
  }
}

int32_t BufferedFile::Read(void* buffer, int32_t length) {
  if (fd_ < 0 || length < 0 || (buffer == nullptr && length > 0)) return -1;
  if (writeUsed_ > 0 && !Flush()) return -1;
  auto* out = static_cast<uint8_t*>(buffer);
  size_t wanted = static_cast<size_t>(length);
  size_t done = 0;
  while (done < wanted) {
    if (readPos_ < readEnd_) {
      const size_t n = std::min(readEnd_ - readPos_, wanted - done);
      std::memcpy(out + done, buffer_.get() + readPos_, n);
      readPos_ += n;
      done += n;
      continue;
    }
    // This point is reached only with the buffer drained, so reading past it keeps the bytes in
    // order.
    if (wanted - done >= kBufferSize) {
      // Large requests go straight into the caller's memory.
      const ssize_t n = ::read(fd_, out + done, wanted - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return -1;
      }
      if (n == 0) break;
      done += static_cast<size_t>(n);
      continue;
    }
    if (!FillReadBuffer()) return -1;
    if (readEnd_ == 0) break;
  }
  return static_cast<int32_t>(done);
}

bool BufferedFile::WriteAll(const uint8_t* data, size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd_, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // The kernel may take only part of the data, so the loop goes on with the rest.
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

int32_t BufferedFile::Write(const void* buffer, int32_t length) {
  if (fd_ < 0 || failed_ || length < 0 || (buffer == nullptr && length > 0)) return -1;
  if (readEnd_ > 0) {
    // Writing after reading: put the file position where the reader stands.
    if (::lseek(fd_, static_cast<off_t>(readPos_) - static_cast<off_t>(readEnd_), SEEK_CUR) < 0)
      return -1;
    readPos_ = readEnd_ = 0;
  }
  const auto* in = static_cast<const uint8_t*>(buffer);
  const size_t n = static_cast<size_t>(length);
  if (writeUsed_ + n <= kBufferSize) {
    std::memcpy(buffer_.get() + writeUsed_, in, n);
    writeUsed_ += n;
    return length;
  }
  // With 65,000 bytes waiting, 1,000 more would exceed 65,536, so the old bytes go out first and
  // the new ones start the buffer again. Blocks of a full buffer or more are written directly.
  if (!Flush()) return -1;
  if (n >= kBufferSize) {
    if (!WriteAll(in, n)) {
      failed_ = true;
      return -1;
    }
    return length;
  }
  std::memcpy(buffer_.get(), in, n);
  writeUsed_ = n;
  return length;
}

bool BufferedFile::Flush() {
  if (fd_ < 0 || failed_) return false;
  if (writeUsed_ == 0) return true;
  const bool ok = WriteAll(buffer_.get(), writeUsed_);
  writeUsed_ = 0;
  if (!ok) failed_ = true;
  return ok;
}

int64_t BufferedFile::Seek(int64_t offset, int origin) {
  if (fd_ < 0) return -1;
  if (writeUsed_ > 0 && !Flush()) return -1;
  if (origin == SEEK_CUR) {
    // The kernel position is ahead of the reader by the unread part of the buffer.
    offset -= static_cast<int64_t>(readEnd_ - readPos_);
  }
  const off_t pos = ::lseek(fd_, static_cast<off_t>(offset), origin);
  if (pos < 0) return -1;
  // The buffer is dropped only after the seek succeeded; a failed one leaves the reader where it
  // was.
  readPos_ = readEnd_ = 0;
  return pos;
}

bool BufferedFile::Close() {
  if (fd_ < 0) return !failed_;
  bool ok = Flush();
  // An interrupted close is not repeated, since the descriptor may already be released and its
  // number reused by another thread.
  if (::close(fd_) != 0 && errno != EINTR) ok = false;
  fd_ = -1;
  return ok;
}

}  // namespace vx

// Byte streams and stream chains. A chain is a short stack: the head converts between file
// rows and 32-bit pixels, owning streams beneath it unpack or touch the file. Every failure
// throws an Errors value.
//
// Ownership: an owning stream (InputStream, OutputStream) owns everything beneath it; a
// pass-through stream (InputFilter, OutputFilter) owns nothing; a StreamChain owns its head
// and its top.
#pragma once

#include <cstdint>
#include <memory>

#include "core/errors.h"
#include "platform/file_access.h"

namespace vx {

// Open-mode bits.
constexpr int32_t OPEN_READ = 1;
constexpr int32_t OPEN_WRITE = 2;
constexpr int32_t OPEN_READWRITE = 4;
constexpr int32_t OPEN_CREATE = 8;

// Seek origins; the values callers pass, not the platform's.
constexpr int32_t ORIGIN_CURRENT = 0;
constexpr int32_t ORIGIN_END = 1;
constexpr int32_t ORIGIN_BEGIN = 2;

class InputStream;
class OutputStream;

// Pass-through reading stream: forwards to the stream beneath, which it does not own.
class InputFilter {
 public:
  InputFilter() = default;
  InputFilter(const InputFilter&) = delete;
  InputFilter& operator=(const InputFilter&) = delete;
  virtual ~InputFilter() = default;
  virtual void Open(int32_t mode);
  virtual void Close();
  virtual int32_t Read(uint8_t* buffer, int32_t length);

  InputStream* next = nullptr;
};

// Pass-through writing stream.
class OutputFilter {
 public:
  OutputFilter() = default;
  OutputFilter(const OutputFilter&) = delete;
  OutputFilter& operator=(const OutputFilter&) = delete;
  virtual ~OutputFilter() = default;
  virtual void Open(int32_t mode);
  virtual void Close();
  // Null buffer or negative length: ERR_BAD_BUFFER.
  virtual int32_t Write(const uint8_t* buffer, int32_t length);

  OutputStream* next = nullptr;
};

// Owning reading stream.
class InputStream {
 public:
  InputStream() = default;
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;
  virtual ~InputStream();
  virtual void Open(int32_t mode);
  virtual void Close();
  virtual int32_t Read(uint8_t* buffer, int32_t length);
  // New position from the start of the file; -1 when seeking is not supported.
  virtual int64_t Seek(int64_t offset, int32_t origin);

  InputStream* next = nullptr;
  InputStream* above = nullptr;
  int32_t mode = 0;
};

// Owning writing stream.
class OutputStream {
 public:
  OutputStream() = default;
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;
  virtual ~OutputStream();
  virtual void Open(int32_t mode);
  virtual void Close();
  virtual int32_t Write(const uint8_t* buffer, int32_t length);
  // Pushes buffered bytes down to the file and reports what failed there; streams that keep
  // nothing forward to the stream beneath.
  virtual void Finish();

  OutputStream* next = nullptr;
  OutputStream* above = nullptr;
  int32_t mode = 0;
};

// The file name as the file streams keep it: at most 255 UTF-16 code units, terminated. A
// longer name is kept cut, and opening it fails rather than reach another file.
struct FileName {
  static constexpr int kCapacity = 256;
  explicit FileName(const char16_t* name);
  char16_t text[kCapacity] = {};
  bool cut = false;
};

class FileInputStream : public InputStream {
 public:
  explicit FileInputStream(const char16_t* fileName) : name_(fileName) {}
  ~FileInputStream() override;
  void Open(int32_t mode) override;
  void Close() override;
  int32_t Read(uint8_t* buffer, int32_t length) override;
  int64_t Seek(int64_t offset, int32_t origin) override;

  const char16_t* name() const { return name_.text; }
  bool isOpen() const { return file_ != nullptr; }

 private:
  std::unique_ptr<BufferedFile> file_;
  FileName name_;
};

class FileOutputStream : public OutputStream {
 public:
  explicit FileOutputStream(const char16_t* fileName) : name_(fileName) {}
  ~FileOutputStream() override;
  void Open(int32_t mode) override;
  // Flushes and closes the file; a failure there throws ERR_WRITE.
  void Close() override;
  int32_t Write(const uint8_t* buffer, int32_t length) override;
  // Flushes and closes the file, throwing ERR_WRITE when that fails.
  void Finish() override;

  const char16_t* name() const { return name_.text; }
  bool isOpen() const { return file_ != nullptr; }

 private:
  std::unique_ptr<BufferedFile> file_;
  FileName name_;
};

// Owns the head of a chain and its top (the first owning stream beneath the head).
template <class Head, class Stream>
class StreamChain {
 public:
  StreamChain() = default;
  StreamChain(const StreamChain&) = delete;
  StreamChain& operator=(const StreamChain&) = delete;
  ~StreamChain() {
    delete top_;
    delete head_;
  }

  // Replaces the head (destroying the old one) and links it to the top.
  void SetHead(Head* stream) {
    if (stream != head_) {
      delete head_;
      head_ = stream;
    }
    if (top_ != nullptr && head_ != nullptr) head_->next = top_;
  }

  // Puts stream directly beneath the head, above everything pushed before.
  void PushBeneath(Stream* stream) {
    if (top_ != nullptr) {
      stream->next = top_;
      top_->above = stream;
    }
    top_ = stream;
    if (head_ != nullptr) head_->next = stream;
  }

  Head* head() const { return head_; }
  Stream* top() const { return top_; }

 private:
  Head* head_ = nullptr;
  Stream* top_ = nullptr;
};

using InputChain = StreamChain<InputFilter, InputStream>;
using OutputChain = StreamChain<OutputFilter, OutputStream>;

// Reads exactly length bytes through stream or throws ERR_READ.
template <class S>
void ReadExactly(S& stream, uint8_t* buffer, int32_t length) {
  if (stream.Read(buffer, length) != length) throw ERR_READ;
}

// Writes exactly length bytes through stream or throws ERR_WRITE.
template <class S>
void WriteExactly(S& stream, const uint8_t* buffer, int32_t length) {
  if (stream.Write(buffer, length) != length) throw ERR_WRITE;
}

}  // namespace vx

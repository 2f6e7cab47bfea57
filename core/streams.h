// Byte streams and stream chains. A chain is a short stack: the head converts between file
// rows and 32-bit pixels, owning streams beneath it unpack or touch the file. Every failure
// throws an Errors value.
//
// Ownership: an owning stream (InputStream, OutputStream) owns the stream beneath it, and so
// everything down to the file; a pass-through stream (InputFilter, OutputFilter) owns nothing.
// A chain is made in one step from its head and its top and owns both.
#pragma once

#include <cstdint>
#include <memory>

#include "core/errors.h"
#include "platform/file_access.h"

namespace vx {

// How a stream is opened; the values are bits that callers combine.
enum class OpenMode : int32_t {
  Read = 1,
  Write = 2,
  ReadWrite = 4,
  Create = 8,  // create, or truncate an existing file
};

constexpr OpenMode operator|(OpenMode a, OpenMode b) {
  return static_cast<OpenMode>(static_cast<int32_t>(a) | static_cast<int32_t>(b));
}

// Whether mode has every bit of part.
constexpr bool Includes(OpenMode mode, OpenMode part) {
  return (static_cast<int32_t>(mode) & static_cast<int32_t>(part)) == static_cast<int32_t>(part);
}

// Seek origins; the values callers pass, not the platform's.
enum SeekOrigin : int32_t {
  ORIGIN_CURRENT = 0,
  ORIGIN_END = 1,
  ORIGIN_BEGIN = 2,
};

class InputStream;
class OutputStream;
template <class Head, class Stream>
class StreamChain;

// Pass-through reading stream: forwards to the stream beneath, which the chain holding both
// links and owns.
class InputFilter {
 public:
  InputFilter() = default;
  InputFilter(const InputFilter&) = delete;
  InputFilter& operator=(const InputFilter&) = delete;
  virtual ~InputFilter() = default;
  virtual void Open(OpenMode mode);
  // Lets go of the stream beneath, which stays open and alive.
  virtual void Close();
  virtual int32_t Read(uint8_t* buffer, int32_t length);

 protected:
  InputStream* next() const { return next_; }

 private:
  template <class, class>
  friend class StreamChain;

  InputStream* next_ = nullptr;
};

// Pass-through writing stream.
class OutputFilter {
 public:
  OutputFilter() = default;
  OutputFilter(const OutputFilter&) = delete;
  OutputFilter& operator=(const OutputFilter&) = delete;
  virtual ~OutputFilter() = default;
  virtual void Open(OpenMode mode);
  virtual void Close();
  // Null buffer or negative length: ERR_BAD_BUFFER.
  virtual int32_t Write(const uint8_t* buffer, int32_t length);

 protected:
  OutputStream* next() const { return next_; }

 private:
  template <class, class>
  friend class StreamChain;

  OutputStream* next_ = nullptr;
};

// Owning reading stream: destroys the stream beneath with itself.
class InputStream {
 public:
  InputStream() = default;
  explicit InputStream(std::unique_ptr<InputStream> next) : next_(std::move(next)) {}
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;
  virtual ~InputStream() = default;
  // Keeps the mode and passes it down; with nothing beneath, does nothing.
  virtual void Open(OpenMode mode);
  // Destroys the stream beneath.
  virtual void Close();
  virtual int32_t Read(uint8_t* buffer, int32_t length);
  // New position from the start of the file; -1 when seeking is not supported.
  virtual int64_t Seek(int64_t offset, int32_t origin);

  // The mode of the last Open that reached a stream beneath (or a file); none before.
  OpenMode mode() const { return mode_; }

 protected:
  InputStream* next() const { return next_.get(); }
  void KeepMode(OpenMode mode) { mode_ = mode; }

 private:
  std::unique_ptr<InputStream> next_;
  OpenMode mode_{};
};

// Owning writing stream.
class OutputStream {
 public:
  OutputStream() = default;
  explicit OutputStream(std::unique_ptr<OutputStream> next) : next_(std::move(next)) {}
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;
  virtual ~OutputStream() = default;
  virtual void Open(OpenMode mode);
  virtual void Close();
  virtual int32_t Write(const uint8_t* buffer, int32_t length);
  // Pushes buffered bytes down to the file and reports what failed there; streams that keep
  // nothing forward to the stream beneath.
  virtual void Finish();

  OpenMode mode() const { return mode_; }

 protected:
  OutputStream* next() const { return next_.get(); }
  void KeepMode(OpenMode mode) { mode_ = mode; }

 private:
  std::unique_ptr<OutputStream> next_;
  OpenMode mode_{};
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
  // Opens the named file, closing it first when it is open; a failure throws ERR_OPEN.
  void Open(OpenMode mode) override;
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
  void Open(OpenMode mode) override;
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

// A head linked to the top of the streams beneath it (the first owning stream); the chain
// owns both. Destroying it destroys the top first, and with it everything down to the file,
// then the head.
template <class Head, class Stream>
class StreamChain {
 public:
  StreamChain() = default;
  StreamChain(std::unique_ptr<Head> head, std::unique_ptr<Stream> top)
      : head_(std::move(head)), top_(std::move(top)) {
    head_->next_ = top_.get();
  }
  StreamChain(const StreamChain&) = delete;
  StreamChain& operator=(const StreamChain&) = delete;
  StreamChain(StreamChain&& other) noexcept = default;
  StreamChain& operator=(StreamChain&& other) noexcept {
    Reset();
    top_ = std::move(other.top_);
    head_ = std::move(other.head_);
    return *this;
  }
  ~StreamChain() { Reset(); }

  Head* head() const { return head_.get(); }
  Stream* top() const { return top_.get(); }

 private:
  void Reset() {
    top_.reset();
    head_.reset();
  }

  std::unique_ptr<Head> head_;
  std::unique_ptr<Stream> top_;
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

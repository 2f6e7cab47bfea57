/*
 * Moves bytes down a chain of streams to a file and turns failures into thrown Errors values. The
 * base classes only forward Open, Read, Write and Finish to the stream beneath; the file streams
 * end the chain and work on a BufferedFile instead. Open has to succeed before a file stream can
 * read, write or seek. For output, Finish or Close is the call that reports a failure in closing
 * the file.
 */
#include "core/streams.h"

#include <cstdio>

namespace vx {

void InputFilter::Open(OpenMode mode) {
  if (next_ != nullptr) next_->Open(mode);
}

void InputFilter::Close() { next_ = nullptr; }

int32_t InputFilter::Read(uint8_t* buffer, int32_t length) {
  if (next_ == nullptr) throw ERR_BAD_ARGUMENT;
  return next_->Read(buffer, length);
}

void OutputFilter::Open(OpenMode mode) {
  if (next_ != nullptr) next_->Open(mode);
}

void OutputFilter::Close() { next_ = nullptr; }

int32_t OutputFilter::Write(const uint8_t* buffer, int32_t length) {
  if (buffer == nullptr || length < 0) throw ERR_BAD_BUFFER;
  if (next_ == nullptr) throw ERR_BAD_ARGUMENT;
  return next_->Write(buffer, length);
}

void InputStream::Open(OpenMode mode) {
  // Returns before the mode is stored, so mode() keeps its earlier value when nothing lies
  // beneath.
  if (next_ == nullptr) return;
  mode_ = mode;
  next_->Open(mode);
}

void InputStream::Close() { next_.reset(); }

int32_t InputStream::Read(uint8_t* buffer, int32_t length) {
  if (next_ == nullptr) throw ERR_BAD_ARGUMENT;
  return next_->Read(buffer, length);
}

// The base answers -1 without asking the stream beneath, since a position in converted data need
// not match one in the file. A stream that can seek overrides this.
int64_t InputStream::Seek(int64_t, int32_t) { return -1; }

void OutputStream::Open(OpenMode mode) {
  if (next_ == nullptr) return;
  mode_ = mode;
  next_->Open(mode);
}

void OutputStream::Close() { next_.reset(); }

int32_t OutputStream::Write(const uint8_t* buffer, int32_t length) {
  if (next_ == nullptr) throw ERR_BAD_ARGUMENT;
  return next_->Write(buffer, length);
}

void OutputStream::Finish() {
  if (next_ != nullptr) next_->Finish();
}

FileName::FileName(const char16_t* name) {
  if (name == nullptr) return;
  // Stops at 255 units, leaving the last element zero as terminator. A name of exactly 255 units
  // finds its zero at name[255] and is whole; one unit more sets cut. A null name stays empty and
  // uncut.
  int i = 0;
  for (; i < kCapacity - 1 && name[i] != 0; ++i) text[i] = name[i];
  cut = name[i] != 0;
}

namespace {
uint32_t PlatformFlags(OpenMode mode) {
  // Read access is requested whatever the mode; Write with Create therefore gives FILE_READ,
  // FILE_WRITE and FILE_CREATE together.
  uint32_t flags = FILE_READ;
  if (Includes(mode, OpenMode::Write)) flags |= FILE_WRITE;
  if (Includes(mode, OpenMode::ReadWrite)) flags |= FILE_READWRITE;
  if (Includes(mode, OpenMode::Create)) flags |= FILE_CREATE;
  return flags;
}

// The two numberings differ: ORIGIN_CURRENT is 0, which is SEEK_SET on common platforms, so an
// origin passed on unchanged would seek from the wrong place.
int PlatformOrigin(int32_t origin) {
  switch (origin) {
    case ORIGIN_CURRENT:
      return SEEK_CUR;
    case ORIGIN_END:
      return SEEK_END;
    case ORIGIN_BEGIN:
      return SEEK_SET;
    default:
      throw ERR_BAD_ARGUMENT;
  }
}
}  // namespace

FileInputStream::~FileInputStream() { file_.reset(); }

void FileInputStream::Open(OpenMode mode) {
  if (file_ != nullptr) Close();
  // Stored here because InputStream::Open does nothing for a stream with none beneath it.
  KeepMode(mode);
  if (name_.cut) throw ERR_OPEN;
  file_ = BufferedFile::Open(name_.text, PlatformFlags(mode));
  if (file_ == nullptr) throw ERR_OPEN;
}

void FileInputStream::Close() {
  file_.reset();
  InputStream::Close();
}

int32_t FileInputStream::Read(uint8_t* buffer, int32_t length) {
  if (file_ == nullptr) throw ERR_READ;
  const int32_t n = file_->Read(buffer, length);
  if (n < 0) throw ERR_READ;
  // A count below length is returned as it is; callers that need all the bytes use ReadExactly.
  return n;
}

int64_t FileInputStream::Seek(int64_t offset, int32_t origin) {
  const int platformOrigin = PlatformOrigin(origin);
  if (file_ == nullptr) throw ERR_SEEK;
  const int64_t pos = file_->Seek(offset, platformOrigin);
  if (pos < 0) throw ERR_SEEK;
  return pos;
}

FileOutputStream::~FileOutputStream() { file_.reset(); }

void FileOutputStream::Open(OpenMode mode) {
  if (file_ != nullptr) Close();
  KeepMode(mode);
  if (name_.cut) throw ERR_OPEN;
  file_ = BufferedFile::Open(name_.text, PlatformFlags(mode));
  if (file_ == nullptr) throw ERR_OPEN;
}

void FileOutputStream::Close() {
  // The file is moved out first, so the stream already counts as closed if the throw below
  // happens, and a second Close does not try the same file again.
  std::unique_ptr<BufferedFile> file = std::move(file_);
  OutputStream::Close();
  if (file != nullptr && !file->Close()) throw ERR_WRITE;
}

int32_t FileOutputStream::Write(const uint8_t* buffer, int32_t length) {
  if (file_ == nullptr) throw ERR_WRITE;
  const int32_t n = file_->Write(buffer, length);
  if (n < 0) throw ERR_WRITE;
  return n;
}

void FileOutputStream::Finish() {
  // A repeated Finish, or one after Close, does nothing. Once the file is finished, Write throws
  // ERR_WRITE until the stream is opened again.
  if (file_ == nullptr) return;
  std::unique_ptr<BufferedFile> file = std::move(file_);
  if (!file->Close()) throw ERR_WRITE;
}

}  // namespace vx

#include "core/streams.h"

#include <cstdio>

namespace vx {

void InputFilter::Open(int32_t mode) {
  if (next != nullptr) next->Open(mode);
}

void InputFilter::Close() { next = nullptr; }

int32_t InputFilter::Read(uint8_t* buffer, int32_t length) {
  if (next == nullptr) throw ERR_BAD_ARGUMENT;
  return next->Read(buffer, length);
}

void OutputFilter::Open(int32_t mode) {
  if (next != nullptr) next->Open(mode);
}

void OutputFilter::Close() { next = nullptr; }

int32_t OutputFilter::Write(const uint8_t* buffer, int32_t length) {
  if (buffer == nullptr || length < 0) throw ERR_BAD_BUFFER;
  if (next == nullptr) throw ERR_BAD_ARGUMENT;
  return next->Write(buffer, length);
}

InputStream::~InputStream() { delete next; }

void InputStream::Open(int32_t openMode) {
  if (next == nullptr) return;
  mode = openMode;
  next->Open(openMode);
}

void InputStream::Close() {
  delete next;
  next = nullptr;
}

int32_t InputStream::Read(uint8_t* buffer, int32_t length) {
  if (next == nullptr) throw ERR_BAD_ARGUMENT;
  return next->Read(buffer, length);
}

int64_t InputStream::Seek(int64_t, int32_t) { return -1; }

OutputStream::~OutputStream() { delete next; }

void OutputStream::Open(int32_t openMode) {
  if (next == nullptr) return;
  mode = openMode;
  next->Open(openMode);
}

void OutputStream::Close() {
  delete next;
  next = nullptr;
}

int32_t OutputStream::Write(const uint8_t* buffer, int32_t length) {
  if (next == nullptr) throw ERR_BAD_ARGUMENT;
  return next->Write(buffer, length);
}

void OutputStream::Finish() {
  if (next != nullptr) next->Finish();
}

FileName::FileName(const char16_t* name) {
  if (name == nullptr) return;
  int i = 0;
  for (; i < kCapacity - 1 && name[i] != 0; ++i) text[i] = name[i];
  cut = name[i] != 0;
}

namespace {
uint32_t PlatformFlags(int32_t mode) {
  uint32_t flags = FILE_READ;
  if (mode & OPEN_WRITE) flags |= FILE_WRITE;
  if (mode & OPEN_READWRITE) flags |= FILE_READWRITE;
  if (mode & OPEN_CREATE) flags |= FILE_CREATE;
  return flags;
}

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

void FileInputStream::Open(int32_t openMode) {
  if (file_ != nullptr) Close();
  mode = openMode;
  if (name_.cut) throw ERR_OPEN;
  file_ = BufferedFile::Open(name_.text, PlatformFlags(openMode));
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

void FileOutputStream::Open(int32_t openMode) {
  if (file_ != nullptr) Close();
  mode = openMode;
  if (name_.cut) throw ERR_OPEN;
  file_ = BufferedFile::Open(name_.text, PlatformFlags(openMode));
  if (file_ == nullptr) throw ERR_OPEN;
}

void FileOutputStream::Close() {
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
  if (file_ == nullptr) return;
  std::unique_ptr<BufferedFile> file = std::move(file_);
  if (!file->Close()) throw ERR_WRITE;
}

}  // namespace vx

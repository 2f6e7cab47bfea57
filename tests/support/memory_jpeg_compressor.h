// A libjpeg compressor that writes into memory, for tests that make their own JPEG files.
#pragma once

#include <jpeglib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace vxtest {

// Created with libjpeg's standard error handling and a memory destination; destroyed, and its
// output freed, with this object.
class MemoryJpegCompressor {
 public:
  MemoryJpegCompressor() {
    info_.err = jpeg_std_error(&err_);
    jpeg_create_compress(&info_);
    jpeg_mem_dest(&info_, &out_, &size_);
  }
  ~MemoryJpegCompressor() {
    jpeg_destroy_compress(&info_);
    std::free(out_);
  }
  MemoryJpegCompressor(const MemoryJpegCompressor&) = delete;
  MemoryJpegCompressor& operator=(const MemoryJpegCompressor&) = delete;

  j_compress_ptr get() { return &info_; }
  // What the destination holds: the whole file once compression or a table write finished.
  std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(out_, out_ + size_); }

 private:
  jpeg_compress_struct info_;
  jpeg_error_mgr err_;
  unsigned char* out_ = nullptr;
  unsigned long size_ = 0;
};

}  // namespace vxtest

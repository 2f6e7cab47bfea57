// libjpeg's error manager with a recovery point, shared by the JPEG reader and writer.
//
// Our error_exit formats nothing: it jumps straight back to the recovery point armed by the
// running operation. The function that arms it (setjmp) must keep no object with a
// non-trivial destructor alive across the guarded libjpeg calls, and nothing C++ may be thrown
// through libjpeg's frames; the caller releases the library state and throws afterwards.
// Warnings do not stop the codec, and no message text is written anywhere: a component must
// not write to its host's standard streams.
#pragma once

// clang-format off
// jpeglib.h needs FILE and size_t declared before it.
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
// clang-format on

namespace vx {

struct JpegErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf recovery;
};

inline void JpegErrorExit(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->recovery, 1);
}

inline void JpegDropMessage(j_common_ptr) {}

// Fills err as jpeg_std_error does and installs our error_exit and a silent output_message;
// returns the manager to point the codec object's err at.
inline jpeg_error_mgr* InstallJpegErrorManager(JpegErrorManager& err) {
  jpeg_std_error(&err.pub);
  err.pub.error_exit = JpegErrorExit;
  err.pub.output_message = JpegDropMessage;
  return &err.pub;
}

}  // namespace vx

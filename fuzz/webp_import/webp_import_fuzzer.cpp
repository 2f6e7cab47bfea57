// WebP decoding on arbitrary bytes: Open, then DecodeInto an exactly sized buffer whose guards
// catch a write that libwebp, built without the sanitizers, makes outside it.
#include <cstdint>
#include <string>

#include "core/errors.h"
#include "fuzz/support/guarded_buffer.h"
#include "fuzz/support/image_fuzzing.h"
#include "webgif/codec/webp_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = vxfuzz::TempPath("webp_import_fuzz", ".webp");
  static const std::u16string name = vx::Utf8ToWide(path);
  if (!vxfuzz::WriteInput(path, data, size)) return 0;
  vx::WebpDecoder decoder;
  try {
    decoder.Open(name.c_str());
  } catch (Errors) {
    return 0;
  }
  const int64_t pixels = int64_t{decoder.width()} * decoder.height();
  if (pixels > vxfuzz::kMaxPixels) return 0;
  vxfuzz::GuardedBuffer buffer(static_cast<size_t>(pixels) * 4);
  try {
    decoder.DecodeInto(buffer.data(), buffer.size());
  } catch (Errors) {
  }
  buffer.CheckGuards();
  return 0;
}

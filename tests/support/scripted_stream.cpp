/*
 * Serves a stream from a byte vector under the test's settings: failWith ends a call before
 * anything moves, while limit and shortBy cut the transfer, which then answers S_FALSE.
 */
#include "tests/support/scripted_stream.h"

#include <algorithm>
#include <cstring>

namespace vxtest {

// With shortBy 3, a transfer of 10 becomes 7 and one of 2 becomes 0.
ULONG ScriptedStream::Shortened(size_t n) const {
  return static_cast<ULONG>(n > shortBy ? n - shortBy : 0);
}

HRESULT ScriptedStream::Read(void* pv, ULONG cb, ULONG* read) {
  if (failWith != S_OK) return failWith;
  const size_t end = std::min(bytes.size(), limit);
  // Clamping pos keeps the unsigned subtraction from wrapping when pos lies past the end.
  const size_t room = end - std::min(pos, end);
  const ULONG n = Shortened(std::min<size_t>(cb, room));
  if (n > 0) std::memcpy(pv, bytes.data() + pos, n);
  pos += n;
  if (read != nullptr) *read = n;
  return n == cb ? S_OK : S_FALSE;
}

HRESULT ScriptedStream::Write(const void* pv, ULONG cb, ULONG* written) {
  if (failWith != S_OK) return failWith;
  const size_t room = limit - std::min(limit, bytes.size());
  const ULONG n = Shortened(std::min<size_t>(cb, room));
  const auto* p = static_cast<const uint8_t*>(pv);
  bytes.insert(bytes.end(), p, p + n);
  if (written != nullptr) *written = n;
  return n == cb ? S_OK : S_FALSE;
}

}  // namespace vxtest

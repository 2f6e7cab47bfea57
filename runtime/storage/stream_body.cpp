/*
 * Writes changed bytes to the sink, on Flush or at the latest on destruction.
 */
#include "stream_body.h"

namespace comrt {

StreamBody::~StreamBody() {
  if (changed_ && sink_ != nullptr) static_cast<void>(sink_->Persist(bytes_));
}

HRESULT StreamBody::Flush() {
  std::lock_guard lock(mutex_);
  if (!changed_ || sink_ == nullptr) return S_OK;
  const HRESULT hr = sink_->Persist(bytes_);
  // After a failure the mark stays, so a later Flush or the destructor tries again.
  if (SUCCEEDED(hr)) changed_ = false;
  return hr;
}

}  // namespace comrt

// Enumerators over a snapshot taken when they are made: IEnumGUID for class and category
// identifiers, IEnumCATEGORYINFO for categories. Each holds its own position; clones
// share the snapshot.
#pragma once

#include <memory>
#include <vector>

#include "comrt/comcat.h"
#include "runtime/base/ref_counted.h"

namespace comrt::com {

// Create starts at position 0, Clone at the current position of its source. The shared vector is
// const, so Next, Skip and Reset change only position_, which never passes the vector's size.
template <class Interface, class Item, const IID& kIid>
class SnapshotEnumerator final : public RefCounted<Interface> {
 public:
  using Items = std::shared_ptr<const std::vector<Item>>;
  // Hands out a new enumerator with one reference.
  static HRESULT Create(Items items, Interface** out) {
    if (out == nullptr) return E_POINTER;
    *out = new (std::nothrow) SnapshotEnumerator(std::move(items), 0);
    return *out == nullptr ? E_OUTOFMEMORY : S_OK;
  }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    return this->AnswerQuery(riid, ppv, {kIid});
  }

  HRESULT Next(ULONG celt, Item* rgelt, ULONG* fetched) override {
    if (rgelt == nullptr) return E_POINTER;
    // Without a count the caller could not tell how many of several items arrived; for a single
    // item the result code says it.
    if (celt > 1 && fetched == nullptr) return E_INVALIDARG;
    ULONG n = 0;
    while (n < celt && position_ < items_->size()) rgelt[n++] = (*items_)[position_++];
    if (fetched != nullptr) *fetched = n;
    // With three items left, a request for five stores three and returns S_FALSE; a request for
    // zero returns S_OK.
    return n == celt ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG celt) override {
    const size_t left = items_->size() - position_;
    // Comparing with the remainder before advancing stops a large celt at the end, so the
    // subtraction above cannot wrap.
    if (celt > left) {
      position_ = items_->size();
      return S_FALSE;
    }
    position_ += celt;
    return S_OK;
  }
  HRESULT Reset() override {
    position_ = 0;
    return S_OK;
  }
  HRESULT Clone(Interface** ppenum) override {
    if (ppenum == nullptr) return E_POINTER;
    *ppenum = new (std::nothrow) SnapshotEnumerator(items_, position_);
    return *ppenum == nullptr ? E_OUTOFMEMORY : S_OK;
  }

 private:
  // The items pointer must not be null, as Next and Skip dereference it untested.
  SnapshotEnumerator(Items items, size_t position)
      : items_(std::move(items)), position_(position) {}
  ~SnapshotEnumerator() override = default;

  Items items_;
  size_t position_;
};

using GuidEnumerator = SnapshotEnumerator<IEnumGUID, GUID, IID_IEnumGUID>;
using CategoryInfoEnumerator =
    SnapshotEnumerator<IEnumCATEGORYINFO, CATEGORYINFO, IID_IEnumCATEGORYINFO>;

}  // namespace comrt::com

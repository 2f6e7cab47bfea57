/*
 * Steps a cursor through a shared, constant list of entries, so changes to the storage after the
 * list was made do not show. The cursor never passes the end of the list, which Skip relies on
 * when it subtracts.
 */
#include "stat_enumerator.h"

#include <new>

#include "comrt/alloc.h"
#include "storage_name.h"

namespace comrt {

HRESULT StatEnumerator::QueryInterface(REFIID riid, void** ppv) {
  return AnswerQuery(riid, ppv, {IID_IEnumSTATSTG});
}

HRESULT StatEnumerator::Next(ULONG celt, STATSTG* rgelt, ULONG* fetched) {
  if (fetched != nullptr) *fetched = 0;
  // The count may be left out only when one entry is asked for, because S_OK or S_FALSE then tells
  // it.
  if (rgelt == nullptr || (fetched == nullptr && celt != 1)) return STG_E_INVALIDPOINTER;
  ULONG count = 0;
  while (count < celt && next_ < entries_->size()) {
    const StatEntry& entry = (*entries_)[next_];
    STATSTG stat{};
    stat.pwcsName = TaskString(entry.name);
    if (stat.pwcsName == nullptr) {
      // All or nothing: if the third name fails, the two already copied are freed, the cursor goes
      // back by 2 and *fetched stays 0.
      for (ULONG i = 0; i < count; ++i) CoTaskMemFree(rgelt[i].pwcsName);
      next_ -= count;
      return STG_E_INSUFFICIENTMEMORY;
    }
    stat.type = STGTY_STREAM;
    stat.cbSize.QuadPart = entry.size;
    rgelt[count++] = stat;
    ++next_;
  }
  if (fetched != nullptr) *fetched = count;
  return count == celt ? S_OK : S_FALSE;
}

HRESULT StatEnumerator::Skip(ULONG celt) {
  const size_t left = entries_->size() - next_;
  // With 10 entries and the cursor at 8, Skip(2) gives S_OK, while Skip(5) stops at 10 with
  // S_FALSE.
  if (celt > left) {
    next_ = entries_->size();
    return S_FALSE;
  }
  next_ += celt;
  return S_OK;
}

HRESULT StatEnumerator::Reset() {
  next_ = 0;
  return S_OK;
}

HRESULT StatEnumerator::Clone(IEnumSTATSTG** ppenum) {
  if (ppenum == nullptr) return STG_E_INVALIDPOINTER;
  *ppenum = new (std::nothrow) StatEnumerator(entries_, next_);
  return *ppenum != nullptr ? S_OK : E_OUTOFMEMORY;
}

}  // namespace comrt

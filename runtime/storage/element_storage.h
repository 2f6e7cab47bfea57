// ElementStorage: IStorage over a StorageCore. Streams are real; sub-storages, copying, moving,
// times, class and state bits answer STG_E_UNIMPLEMENTEDFUNCTION.
#pragma once

#include <memory>
#include <string>

#include "comrt/objidl.h"
#include "guarded.h"
#include "runtime/base/ref_counted.h"
#include "storage_core.h"

namespace comrt {

// Gives callers an IStorage whose elements live in a StorageCore, which it shares through a
// shared_ptr with other holders. The public methods check what the caller passed, and the private
// ones that share their purpose do the work under the core's mutex, with names already converted
// to UTF-8. The access bits of the mode fixed at construction decide whether elements may be
// created, removed, renamed or opened for writing.
class ElementStorage final : public RefCounted<IStorage> {
 public:
  // mode is the storage's STGM mode (its access bits decide whether changes are allowed);
  // name is what Stat reports (empty for none).
  ElementStorage(std::shared_ptr<StorageCore> core, DWORD mode, std::u16string name = {});
  ~ElementStorage() override;

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  HRESULT CreateStream(LPCOLESTR name, DWORD mode, DWORD reserved1, DWORD reserved2,
                       IStream** ppstm) override;
  HRESULT OpenStream(LPCOLESTR name, void* reserved1, DWORD mode, DWORD reserved2,
                     IStream** ppstm) override;
  HRESULT CreateStorage(LPCOLESTR name, DWORD mode, DWORD reserved1, DWORD reserved2,
                        IStorage** ppstg) override;
  HRESULT OpenStorage(LPCOLESTR name, IStorage* priority, DWORD mode, SNB exclude, DWORD reserved,
                      IStorage** ppstg) override;
  HRESULT CopyTo(DWORD ciidExclude, const IID* rgiidExclude, SNB exclude, IStorage* dest) override;
  HRESULT MoveElementTo(LPCOLESTR name, IStorage* dest, LPCOLESTR newName, DWORD flags) override;
  HRESULT Commit(DWORD flags) override;
  HRESULT Revert() override;
  HRESULT EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3,
                       IEnumSTATSTG** ppenum) override;
  HRESULT DestroyElement(LPCOLESTR name) override;
  HRESULT RenameElement(LPCOLESTR oldName, LPCOLESTR newName) override;
  HRESULT SetElementTimes(LPCOLESTR name, const FILETIME* ctime, const FILETIME* atime,
                          const FILETIME* mtime) override;
  HRESULT SetClass(REFCLSID clsid) override;
  HRESULT SetStateBits(DWORD stateBits, DWORD mask) override;
  HRESULT Stat(STATSTG* stat, DWORD flags) override;

 private:
  // STGM_READ is 0, so it cannot be tested as a flag; the two access bits are compared as a
  // number.
  bool CanWrite() const { return (mode_ & 3) != STGM_READ; }
  // Builds the stream over a body from the core; callers must have released the core's mutex.
  HRESULT MakeStream(const std::string& name, std::vector<uint8_t> bytes, DWORD mode,
                     IStream** ppstm);
  HRESULT Create(const std::string& name, DWORD mode, IStream** ppstm);
  HRESULT Open(const std::string& name, DWORD mode, IStream** ppstm);
  // Fails when the element is missing, whatever the store's own Apply does.
  HRESULT Destroy(const std::string& name);
  HRESULT Rename(const std::string& oldName, const std::string& newName);
  // Flushes open streams first, so it must be entered without the core's mutex.
  HRESULT Enumerate(IEnumSTATSTG** ppenum);

  std::shared_ptr<StorageCore> core_;
  DWORD mode_;
  std::u16string name_;
};

}  // namespace comrt

// Structured storage and persistence interfaces with the platform's identifiers and slot order.
#pragma once

#include "comrt/unknown.h"

// Declares the contracts through which objects save themselves into streams, and streams live
// inside nested storages. An IStorage creates or opens child streams and storages, an IStream
// moves bytes at a seek position, and IPersistStream lets an object write its state to such a
// stream and load it again. The methods are pure virtual and their order fixes the v-table, so it
// must not change.
inline constexpr IID IID_ISequentialStream = {
    0x0C733A30, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
inline constexpr IID IID_IStream = {0x0000000C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IStorage = {0x0000000B, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IEnumSTATSTG = {
    0x0000000D, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IPersist = {0x0000010C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IPersistStream = {
    0x00000109, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Stream and storage modes (STGM_*), platform values.
constexpr DWORD STGM_READ = 0x0;
constexpr DWORD STGM_WRITE = 0x1;
// Access is a two-bit field, not separate flags: STGM_READ is 0, so mask with 0x3 and compare.
constexpr DWORD STGM_READWRITE = 0x2;
constexpr DWORD STGM_SHARE_DENY_NONE = 0x40;
// Share modes are values of one field and overlap as bits: 0x30 contains both 0x20 and 0x10. Mask
// with 0x70 and compare, or a test for STGM_SHARE_DENY_WRITE also matches this mode.
constexpr DWORD STGM_SHARE_DENY_READ = 0x30;
constexpr DWORD STGM_SHARE_DENY_WRITE = 0x20;
constexpr DWORD STGM_SHARE_EXCLUSIVE = 0x10;
constexpr DWORD STGM_PRIORITY = 0x40000;
constexpr DWORD STGM_CREATE = 0x1000;
constexpr DWORD STGM_CONVERT = 0x20000;
// Zero cannot be tested with a bitwise and; this mode is in force when STGM_CREATE and
// STGM_CONVERT are both absent.
constexpr DWORD STGM_FAILIFTHERE = 0x0;
constexpr DWORD STGM_DIRECT = 0x0;
constexpr DWORD STGM_TRANSACTED = 0x10000;
constexpr DWORD STGM_DELETEONRELEASE = 0x4000000;

constexpr DWORD STGTY_STORAGE = 1;
constexpr DWORD STGTY_STREAM = 2;
constexpr DWORD STATFLAG_DEFAULT = 0;
// Leaves pwcsName unset in Stat, which spares the caller an allocation to free.
constexpr DWORD STATFLAG_NONAME = 1;
constexpr DWORD STGC_DEFAULT = 0;
constexpr DWORD STGC_OVERWRITE = 1;
constexpr DWORD STGC_ONLYIFCURRENT = 2;

constexpr DWORD STREAM_SEEK_SET = 0;
constexpr DWORD STREAM_SEEK_CUR = 1;
constexpr DWORD STREAM_SEEK_END = 2;

struct STATSTG {
  // Task memory that the caller of Stat or Next frees with CoTaskMemFree.
  LPOLESTR pwcsName;
  DWORD type;
  ULARGE_INTEGER cbSize;
  FILETIME mtime;
  FILETIME ctime;
  FILETIME atime;
  DWORD grfMode;
  DWORD grfLocksSupported;
  CLSID clsid;
  DWORD grfStateBits;
  DWORD reserved;
};

using SNB = OLECHAR**;

struct ISequentialStream : IUnknown {
  // S_OK when all bytes moved, S_FALSE for a short transfer, a failure code otherwise.
  virtual HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) = 0;
  virtual HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;
};

// Extends the base v-table: IUnknown takes slots 0 to 2, Read and Write 3 and 4, so Seek is slot
// 5.
struct IStream : ISequentialStream {
  // The move is signed: with STREAM_SEEK_END, -4 on a 10-byte stream gives position 6.
  virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) = 0;
  virtual HRESULT SetSize(ULARGE_INTEGER newSize) = 0;
  virtual HRESULT CopyTo(IStream* stm, ULARGE_INTEGER cb, ULARGE_INTEGER* read,
                         ULARGE_INTEGER* written) = 0;
  virtual HRESULT Commit(DWORD flags) = 0;
  virtual HRESULT Revert() = 0;
  virtual HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD lockType) = 0;
  virtual HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD lockType) = 0;
  virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;
  // The clone shares the bytes but has its own seek position.
  virtual HRESULT Clone(IStream** ppstm) = 0;
};

struct IEnumSTATSTG : IUnknown {
  virtual HRESULT Next(ULONG celt, STATSTG* rgelt, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG celt) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumSTATSTG** ppenum) = 0;
};

struct IStorage : IUnknown {
  virtual HRESULT CreateStream(LPCOLESTR name, DWORD mode, DWORD reserved1, DWORD reserved2,
                               IStream** ppstm) = 0;
  virtual HRESULT OpenStream(LPCOLESTR name, void* reserved1, DWORD mode, DWORD reserved2,
                             IStream** ppstm) = 0;
  virtual HRESULT CreateStorage(LPCOLESTR name, DWORD mode, DWORD reserved1, DWORD reserved2,
                                IStorage** ppstg) = 0;
  virtual HRESULT OpenStorage(LPCOLESTR name, IStorage* priority, DWORD mode, SNB exclude,
                              DWORD reserved, IStorage** ppstg) = 0;
  virtual HRESULT CopyTo(DWORD ciidExclude, const IID* rgiidExclude, SNB exclude,
                         IStorage* dest) = 0;
  virtual HRESULT MoveElementTo(LPCOLESTR name, IStorage* dest, LPCOLESTR newName, DWORD flags) = 0;
  virtual HRESULT Commit(DWORD flags) = 0;
  virtual HRESULT Revert() = 0;
  virtual HRESULT EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3,
                               IEnumSTATSTG** ppenum) = 0;
  virtual HRESULT DestroyElement(LPCOLESTR name) = 0;
  virtual HRESULT RenameElement(LPCOLESTR oldName, LPCOLESTR newName) = 0;
  // The times run creation, access, modification here, but modification, creation, access in
  // STATSTG; passing them in structure order would compile and swap them.
  virtual HRESULT SetElementTimes(LPCOLESTR name, const FILETIME* ctime, const FILETIME* atime,
                                  const FILETIME* mtime) = 0;
  virtual HRESULT SetClass(REFCLSID clsid) = 0;
  // Only bits set in mask change: state 0x5 with stateBits 0x2 and mask 0x3 becomes 0x6.
  virtual HRESULT SetStateBits(DWORD stateBits, DWORD mask) = 0;
  virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;
};

struct IPersist : IUnknown {
  virtual HRESULT GetClassID(CLSID* clsid) = 0;
};

struct IPersistStream : IPersist {
  // S_OK means changed and S_FALSE unchanged, so SUCCEEDED cannot tell them apart.
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT Load(IStream* stm) = 0;
  // Pass FALSE for clearDirty when saving a copy, so that the object still counts as changed. The
  // class identifier is not part of what Save writes; the caller stores it separately.
  virtual HRESULT Save(IStream* stm, BOOL clearDirty) = 0;
  virtual HRESULT GetSizeMax(ULARGE_INTEGER* size) = 0;
};

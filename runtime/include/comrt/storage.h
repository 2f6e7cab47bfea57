// Memory streams, memory storages and storage files.
//
// Every stream behaves alike: Read answers S_FALSE for a short transfer, Write takes all bytes
// or fails (STG_E_MEDIUMFULL when memory runs out), Seek refuses a negative position with
// STG_E_INVALIDFUNCTION, Clone shares the bytes and keeps its own position. Streams of a storage
// hand their bytes to it on Commit and on the last Release.
//
// A storage keeps streams only (no sub-storages). Element names are at most 31 characters,
// without '\', '/', ':' or '!', and compare without regard to ASCII case.
#pragma once

#include "comrt/base.h"
#include "comrt/objidl.h"

// A growable memory stream. hGlobal must be null (there are no global memory handles here);
// deleteOnRelease is accepted and has no effect, the bytes always go with the last reference.
COMRT_API HRESULT CreateStreamOnHGlobal(void* hGlobal, BOOL deleteOnRelease, IStream** ppstm);

// An empty read-write storage in memory, direct mode.
COMRT_API HRESULT StgCreateMemoryStorage(IStorage** ppstg);

// A storage kept in one SQLite file, safe for several processes at once. mode takes the access
// bits (STGM_READ refuses every change with STG_E_ACCESSDENIED), STGM_TRANSACTED (changes reach
// the file only at Commit; Revert or the last Release without Commit drops them) and, when
// creating, STGM_CREATE (replace an existing file; without it STG_E_FILEALREADYEXISTS).
// Opening answers STG_E_FILENOTFOUND for a missing file, STG_E_DOCFILECORRUPT for a file that
// SQLite finds damaged and STG_E_INVALIDHEADER for a sound file that is not a storage file. A
// file that cannot be written (a read-only medium, an immutable file) opens for reading.
COMRT_API HRESULT ComrtStgOpenStorageFile(LPCOLESTR path, DWORD mode, IStorage** ppstg);
COMRT_API HRESULT ComrtStgCreateStorageFile(LPCOLESTR path, DWORD mode, IStorage** ppstg);

// Sets a damaged storage file aside: when SQLite finds the file at path damaged, moves it and
// its log files to path.damaged-YYYYmmdd-HHMMSS (nothing is deleted) and lists the names of the
// streams that can still be read in it. *movedTo gets the new name; *streams the names, each
// followed by a zero, with one more zero at the end (both task memory). S_OK when the file was
// moved; S_FALSE, with both null, when it is not damaged; otherwise the failure.
COMRT_API HRESULT ComrtStgSetAsideDamagedFile(LPCOLESTR path, LPOLESTR* movedTo, LPOLESTR* streams);

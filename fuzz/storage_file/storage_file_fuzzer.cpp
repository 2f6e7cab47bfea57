// Opens a storage file whose bytes are the input, reads every stream, then writes and commits
// one, and sets the file aside when SQLite finds it damaged: every step must end in a result
// code, never a crash or a hang.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "comrt/alloc.h"
#include "comrt/com_ptr.h"
#include "comrt/storage.h"
#include "fuzz/support/private_registry.h"

namespace {

namespace fs = std::filesystem;
using comrt::ComPtr;

// The folder is made on the first call only, and each later call returns the same path.
const fs::path& WorkDir() {
  static const fs::path dir = [] {
    std::string pattern = (vxfuzz::ScratchFolder() / "storage-fuzz-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(WorkDir(), ec);
    });
    return fs::path(pattern);
  }();
  return dir;
}

// Each byte becomes one UTF-16 unit, which is right for ASCII only; a multi-byte UTF-8 name would
// come out as a different path.
std::u16string Wide(const std::string& ascii) { return {ascii.begin(), ascii.end()}; }

void ReadAll(IStream* stream) {
  std::vector<uint8_t> chunk(4096);
  ULONG read = 0;
  // Only a full chunk keeps the loop going; the first short read (S_FALSE) or error ends it.
  while (stream->Read(chunk.data(), static_cast<ULONG>(chunk.size()), &read) == S_OK) {
  }
  STATSTG stat{};
  // STATFLAG_DEFAULT asks for the name as well, and the caller owns that string.
  if (stream->Stat(&stat, STATFLAG_DEFAULT) == S_OK) CoTaskMemFree(stat.pwcsName);
  ComPtr<IStream> copy;
  if (CreateStreamOnHGlobal(nullptr, TRUE, copy.Put()) == S_OK) {
    // The loop above moved the position, and CopyTo starts from the current one, so rewind first;
    // the huge count then means "to the end".
    stream->Seek({0}, STREAM_SEEK_SET, nullptr);
    stream->CopyTo(copy.Get(), {UINT64_MAX}, nullptr, nullptr);
  }
}

void ReadEveryStream(IStorage* storage, DWORD streamMode) {
  ComPtr<IEnumSTATSTG> elements;
  if (storage->EnumElements(0, nullptr, 0, elements.Put()) != S_OK) return;
  STATSTG stat{};
  ULONG fetched = 0;
  while (elements->Next(1, &stat, &fetched) == S_OK) {
    ComPtr<IStream> stream;
    if (storage->OpenStream(stat.pwcsName, nullptr, streamMode, 0, stream.Put()) == S_OK) {
      ReadAll(stream.Get());
    }
    // Next hands over a new name each time, so it is freed whether or not the stream opened.
    CoTaskMemFree(stat.pwcsName);
  }
}

void WriteAndCommit(IStorage* storage, const uint8_t* data, size_t size) {
  ComPtr<IStream> stream;
  if (storage->CreateStream(u"probe", STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                            stream.Put()) == S_OK) {
    stream->Write(data, static_cast<ULONG>(size < 64 ? size : 64), nullptr);
  }
  // The stream was created share-exclusive, so it is let go before its element is renamed.
  stream.Reset();
  storage->RenameElement(u"probe", u"renamed");
  // The storage was opened transacted: without Commit, the new stream and its new name would be
  // dropped on release.
  storage->Commit(STGC_DEFAULT);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path file = WorkDir() / "input.stg";
  {
    FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr) return 0;
    if (size > 0) std::fwrite(data, 1, size, out);
    std::fclose(out);
  }
  const std::u16string path = Wide(file.string());
  {
    ComPtr<IStorage> storage;
    if (ComrtStgOpenStorageFile(path.c_str(), STGM_READ | STGM_SHARE_DENY_WRITE, storage.Put()) ==
        S_OK) {
      ReadEveryStream(storage.Get(), STGM_READ | STGM_SHARE_EXCLUSIVE);
    }
  }
  {
    // The read-only storage was released at the end of the scope above, so this exclusive open
    // does not collide with it.
    ComPtr<IStorage> storage;
    if (ComrtStgOpenStorageFile(path.c_str(),
                                STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_TRANSACTED,
                                storage.Put()) == S_OK) {
      ReadEveryStream(storage.Get(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE);
      WriteAndCommit(storage.Get(), data, size);
    }
  }
  LPOLESTR moved = nullptr;
  LPOLESTR streams = nullptr;
  const HRESULT aside = ComrtStgSetAsideDamagedFile(path.c_str(), &moved, &streams);
  // The strings must come as a pair, and exactly when the result is S_OK: S_OK with a null moved,
  // or a moved name without streams, aborts.
  if ((aside == S_OK) != (moved != nullptr) || (moved != nullptr) != (streams != nullptr)) {
    std::abort();
  }
  std::error_code ec;
  // SQLite may leave side files beside the database; one left over would be applied to or confuse
  // the next input, which reuses the same name.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    fs::remove(file.string() + suffix, ec);
    if (moved != nullptr) fs::remove(std::u16string(moved) + Wide(suffix), ec);
  }
  CoTaskMemFree(moved);
  CoTaskMemFree(streams);
  return 0;
}

// Helpers shared by the storage tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comrt/alloc.h"
#include "comrt/com_ptr.h"
#include "comrt/storage.h"

namespace storagetest {

constexpr DWORD kOpenMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;              // 0x12
constexpr DWORD kCreateMode = STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE;  // 0x1011

// Creates the stream or replaces an existing one, and returns the first failure. It leaves without
// Commit, so a caller that reads the bytes back relies on the release handing them over.
inline HRESULT WriteStream(IStorage* storage, const char16_t* name, const std::string& bytes) {
  comrt::ComPtr<IStream> stream;
  HRESULT hr = storage->CreateStream(name, kCreateMode, 0, 0, stream.Put());
  if (FAILED(hr)) return hr;
  ULONG written = 0;
  hr = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
  // A short write may come with a success code; it becomes E_FAIL so that callers cannot miss it.
  if (hr != S_OK || written != bytes.size()) return FAILED(hr) ? hr : E_FAIL;
  return S_OK;
}

// The stream's bytes, or the failure of opening it as "#<hex code>".
inline std::string ReadStream(IStorage* storage, const char16_t* name) {
  comrt::ComPtr<IStream> stream;
  const HRESULT hr = storage->OpenStream(name, nullptr, kOpenMode, 0, stream.Put());
  if (FAILED(hr)) {
    char text[16];
    std::snprintf(text, sizeof text, "#%08X", static_cast<unsigned>(hr));
    return text;
  }
  std::string bytes;
  char chunk[256];
  // S_FALSE counts as success, so a short last chunk is still added: 300 bytes arrive as 256, then
  // 44, and the read of 0 ends the loop.
  ULONG read = 0;
  while (SUCCEEDED(stream->Read(chunk, sizeof chunk, &read)) && read > 0) bytes.append(chunk, read);
  return bytes;
}

struct Listed {
  std::u16string name;
  uint64_t size;
  bool operator==(const Listed&) const = default;
};

inline std::vector<Listed> List(IStorage* storage) {
  std::vector<Listed> out;
  comrt::ComPtr<IEnumSTATSTG> elements;
  EXPECT_EQ(storage->EnumElements(0, nullptr, 0, elements.Put()), S_OK);
  // EXPECT_EQ does not stop the function, so a null enumerator must be caught here.
  if (!elements) return out;
  STATSTG stat{};
  ULONG fetched = 0;
  while (elements->Next(1, &stat, &fetched) == S_OK) {
    EXPECT_EQ(stat.type, STGTY_STREAM);
    out.push_back({stat.pwcsName, stat.cbSize.QuadPart});
    // Freed only after push_back has copied the name into its own string.
    CoTaskMemFree(stat.pwcsName);
  }
  return out;
}

}  // namespace storagetest

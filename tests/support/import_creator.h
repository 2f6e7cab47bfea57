// An importer's creator made directly, as its class factory makes it, and the image objects it
// creates, for the module's tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "comrt/bstr.h"
#include "comrt/com_ptr.h"
#include "object/com_object.h"
#include "vximgio/vximgio.h"

namespace vxtest {

// The creator with one reference for the caller; a failure to make it fails the test.
template <class Creator>
comrt::ComPtr<IZUZavezImportCreator> MakeImportCreator() {
  comrt::ComPtr<IUnknown> holder;
  Creator* creator = nullptr;
  EXPECT_EQ((vx::CreateComObject<Creator, vx::CountModel::Atomic>(holder, &creator)), S_OK);
  if (creator == nullptr) return {};
  creator->AddRef();
  return comrt::ComPtr<IZUZavezImportCreator>::Attach(creator);
}

// Create through the creator; when it fails, the out pointer must be left as it was.
inline comrt::ComPtr<IZUZavezImport> CreateImage(IZUZavezImportCreator* creator,
                                                 const std::u16string& path, HRESULT* result) {
  comrt::Bstr name(path);
  auto* const untouched = reinterpret_cast<IZUZavezImport*>(0xdeadbeef);
  IZUZavezImport* raw = untouched;
  *result = creator->Create(name.Get(), &raw);
  if (*result != S_OK) {
    EXPECT_EQ(raw, untouched);
    return {};
  }
  return comrt::ComPtr<IZUZavezImport>::Attach(raw);
}

}  // namespace vxtest

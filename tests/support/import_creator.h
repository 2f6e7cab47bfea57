// An importer's creator made directly, as its class factory makes it, for the module's tests.
#pragma once

#include <gtest/gtest.h>

#include "comrt/com_ptr.h"
#include "server/object/com_object.h"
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

}  // namespace vxtest

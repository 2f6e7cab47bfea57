// Where the query objects get their registry, categories, class creation and property frame.
// The system's by default; tests put fakes in their place.
#pragma once

#include "platform/com/registry_api.h"

namespace vx {

class FrameApi {
 public:
  virtual ~FrameApi() = default;
  // Shows the modal frame for the objects and pages; returns when it is closed.
  virtual HRESULT Show(HWND owner, LPCOLESTR caption, ULONG objectCount, IUnknown** objects,
                       ULONG pageCount, CLSID* pages) = 0;
};

struct QueryEnvironment {
  RegistryApi* registry;
  CategoryApi* categories;
  ClassApi* classes;
  FrameApi* frame;
};

const QueryEnvironment& CurrentQueryEnvironment();
// Replaces the environment and forgets both process-wide format lists; null restores the
// system's. For tests.
void SetQueryEnvironmentForTesting(const QueryEnvironment* environment);

FrameApi& SystemFrame();

}  // namespace vx

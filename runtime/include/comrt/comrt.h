// Everything a host or the module needs from the component runtime.
#pragma once

#include "comrt/alloc.h"
#include "comrt/base.h"
#include "comrt/com.h"
#include "comrt/comcat.h"
#include "comrt/objidl.h"
#include "comrt/ocidl.h"
#include "comrt/registry.h"
#include "comrt/unknown.h"

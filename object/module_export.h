// The mark of the module's exported C entry points; everything else stays hidden.
#pragma once

#define VX_EXPORT extern "C" __attribute__((visibility("default")))

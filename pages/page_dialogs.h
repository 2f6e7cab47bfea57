// The settings pages' dialog templates, carried as module resources of type RT_DIALOG.
#pragma once

#include "comrt/ui.h"

namespace vx {

constexpr UINT IDD_TARGAPROP = 112;
constexpr UINT IDD_BITMAPPROP = 123;
constexpr UINT IDD_JPEGPROP = 129;
constexpr UINT IDD_PNGPROP = 135;

// The template with that resource id, or null.
const DialogTemplate* FindPageDialog(UINT id);

}  // namespace vx

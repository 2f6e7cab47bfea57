// The settings pages' dialog resources, carried by the module: the dialog templates
// (RT_DIALOG) and the dialog-initialisation data of the bit-depth lists (RT_DLGINIT).
#pragma once

#include "comrt/ui.h"
#include "pages/page_ids.h"

namespace vx {

// The template with that resource id, or null.
const DialogTemplate* FindPageDialog(UINT id);

// The dialog-initialisation data of dialog id, with its byte count in *size, or null. For each
// item: the control id and the message (16 bits each), the data's length (32 bits) and the
// data, the label and its terminating zero; then a 16-bit zero. The Targa dialog lists the
// first two labels of the bit-depth table, the BMP dialog the first three. The pages do not
// use it: they fill their lists themselves.
const BYTE* FindPageDialogInit(UINT id, DWORD* size);

}  // namespace vx

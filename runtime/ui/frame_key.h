// One key as the property frame reads it, from the terminal or from an injected source.
#pragma once

#include "comrt/base.h"

// A typed character (character != 0) or a virtual key, with its modifiers; a key with neither
// only makes the frame draw itself again.
struct ComrtKey {
  WORD virtualKey;
  WCHAR character;
  BYTE shift;
  BYTE control;
  BYTE alt;
};
// Fills key and answers TRUE, or answers FALSE when no key is left (the frame then closes as
// Cancel). Called after the screen for the current state has been drawn.
using ComrtKeySource = BOOL (*)(void* context, ComrtKey* key);

// The bit depths the Targa and BMP pages offer, with their list positions.
#pragma once

#include "comrt/base.h"

namespace vx {

struct BitDepthChoice {
  const char16_t* label;
  ULONG depth;
  ULONG position;
};

// Four rows; only the first three are offered in the pages' lists.
extern const BitDepthChoice BitDepthChoices[4];
constexpr ULONG kOfferedBitDepths = 3;

// The list position of depth; 0 when no row has it.
ULONG PositionOfBitDepth(ULONG depth);

// The depth at a list position; 0 for anything else (no selection).
ULONG BitDepthAtPosition(LRESULT position);

}  // namespace vx

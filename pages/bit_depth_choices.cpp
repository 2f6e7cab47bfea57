/*
 * Searches one small table in both directions, so depths and list positions cannot drift apart.
 */
#include "pages/bit_depth_choices.h"

namespace vx {

const BitDepthChoice BitDepthChoices[4] = {
    {u"32 bit/pixel", 32, 0},
    {u"24 bit/pixel", 24, 1},
    {u"16 bit/pixel", 16, 2},
    {u"8 bit/pixel", 8, 3},
};

// 24 gives 1. An unknown depth gives 0, the same answer as 32.
ULONG PositionOfBitDepth(ULONG depth) {
  for (const BitDepthChoice& choice : BitDepthChoices) {
    if (choice.depth == depth) return choice.position;
  }
  return 0;
}

// An empty selection arrives as CB_ERR, -1, which matches no row.
ULONG BitDepthAtPosition(LRESULT position) {
  for (const BitDepthChoice& choice : BitDepthChoices) {
    if (static_cast<LRESULT>(choice.position) == position) return choice.depth;
  }
  return 0;
}

}  // namespace vx

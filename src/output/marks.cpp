/*
 * Moves the ends of the marked range and keeps a ring of ten lines, which also takes each line
 * marked as top.
 */
#include "output/marks.h"

namespace kelp {

void Marks::put(LineNo l) {
  ring[writeIndex] = l;
  recallIndex = writeIndex;
  if (writeIndex > highWater) highWater = writeIndex;
  writeIndex = writeIndex == 9 ? 0 : writeIndex + 1;
}

void Marks::mark(LineNo l, bool bottomCommand) {
  bool topSet = false;
  if (!marking) {
    top = bottom = l;
    topSet = true;
  } else if (bottom == 0) {
    bottom = l;
  } else if (l <= top) {
    top = l;
    topSet = true;
  } else if (l >= bottom) {
    bottom = l;
  } else if (bottomCommand) {
    // Strictly inside, the command decides: 15 in 10 to 20 gives 10 to 15.
    bottom = l;
  } else {
    top = l;
    topSet = true;
  }
  if (topSet) put(l);
  marking = true;
}

LineNo Marks::recall() {
  LineNo l = ring[recallIndex];
  recallIndex = recallIndex == 0 ? highWater : recallIndex - 1;
  return l;
}

}  // namespace kelp

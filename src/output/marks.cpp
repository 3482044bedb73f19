#include "output/marks.h"

#include "core/kelp.h"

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
    bottom = l;
  } else {
    top = l;
    topSet = true;
  }
  if (topSet) put(l);
  marking = true;
  k_.move.redisplay();
}

void Marks::markTop() { mark(k_.move.top, false); }

void Marks::markBottom() {
  const Movement& m = k_.move;
  LineNo l = m.top + static_cast<uint32_t>(k_.screen.win.textRows() - 1);
  if (m.bottom < l) l = m.bottom;
  if (l > k_.buffer.lastLine) l = k_.buffer.lastLine;
  mark(l, true);
}

void Marks::unmark() {
  endMarking();
  k_.move.redisplay();
}

void Marks::setBookmark() {
  put(k_.move.top);
  k_.move.redisplay();
}

void Marks::recall() {
  LineNo l = ring[recallIndex];
  recallIndex = recallIndex == 0 ? highWater : recallIndex - 1;
  k_.move.showFrom(l);
}

}  // namespace kelp

// The marked range of lines and the ring of ten remembered positions. The
// viewer's mark and bookmark commands give the lines and show the window
// again afterwards.
#pragma once
#include <array>
#include <cstdint>

#include "core/lineno.h"

namespace kelp {

class Marks {
 public:
  bool inRange(LineNo l) const { return marking && top <= l && l <= bottom; }
  // alt-M with the window's top line, alt-B with its last line shown.
  void markTop(LineNo l) { mark(l, false); }
  void markBottom(LineNo l) { mark(l, true); }
  // ctrl-Y: the top line goes into the ring.
  void setBookmark(LineNo l) { put(l); }
  // alt-Y: the line to show from, and the ring steps back.
  LineNo recall();
  void put(LineNo l);
  void endMarking() {
    marking = false;
    bottom = 0;
  }

  bool marking = false;
  LineNo top;
  LineNo bottom;
  std::array<LineNo, 10> ring{};
  unsigned writeIndex = 0;
  unsigned recallIndex = 0;
  unsigned highWater = 0;

 private:
  void mark(LineNo l, bool bottomCommand);
};

}  // namespace kelp

// The marked range of lines and the ring of ten remembered positions.
#pragma once
#include <array>
#include <cstdint>

#include "core/lineno.h"

namespace kelp {

class Kelp;

class Marks {
 public:
  explicit Marks(Kelp& k) : k_(k) {}

  bool inRange(LineNo l) const { return marking && top <= l && l <= bottom; }
  void markTop();
  void markBottom();
  void unmark();
  void setBookmark();
  void recall();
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
  Kelp& k_;
};

}  // namespace kelp

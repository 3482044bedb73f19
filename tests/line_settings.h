// The settings the line-building tests sweep: every filter and setting in
// turn, tab intervals from 1 to 128, width limits that meet every edge.
#pragma once
#include <iterator>

#include "file/line_builder.h"

namespace kelp {

inline LineSettings settingsNo(unsigned k) {
  static const unsigned widths[] = {1, 2, 3, 7, 8, 9, 64, 79, 80, 200, 1000, 2047, 2048};
  LineSettings s;
  s.hexMode = (k & 1) && k % 7 == 0;  // hex now and then: its count is simple
  s.sevenBit = k & 2;
  s.starFilter = k & 4;
  s.stripDisable = k & 8;
  s.junkFilter = k & 16;
  s.tabExpansion = k & 32;
  s.wrap = k & 64;
  s.tabInterval = 1 + (k * 37) % 128;
  s.widthLimit = s.wrap || k % 3 == 0 ? widths[(k / 3) % std::size(widths)] : 2048;
  s.utf8 = k & 128;
  return s;
}

}  // namespace kelp

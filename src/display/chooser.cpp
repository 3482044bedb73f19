/*
 * Each pass of the loop shows the cursor at the current cell, waits for one key, then either
 * returns or changes the cell, which the next pass shows.
 */
#include "display/chooser.h"

#include <algorithm>

#include "platform/keys.h"

namespace kelp {

namespace {
constexpr CursorShape TallBlock{1, 12};
constexpr int TabStep = 8;
}  // namespace

std::optional<ScreenCell> Chooser::choose(ScreenCell start, ChooserLimits limits) {
  const CursorShape before = console_.cursorShape();
  const int lastCol = console_.cols() - 1;
  const int lastRow = std::max(0, limits.lastRow);
  // A start outside the limits is pulled in, row 30 to 23 under the default limits; the inner max
  // keeps the upper bound of std::clamp from falling below its lower one.
  ScreenCell at{std::clamp(start.row, 0, lastRow), std::clamp(start.col, 0, std::max(0, lastCol))};
  console_.setCursorShape(TallBlock);
  for (;;) {
    console_.setCursor(at.row, at.col);
    const Keystroke k = keys_.getKey();
    if (charCode(k) == charCode(Enter)) {
      console_.setCursorShape(before);
      return at;
    }
    if (charCode(k) == charCode(Esc)) {
      console_.setCursorShape(before);
      return std::nullopt;
    }
    // With the default limit Tab moves from column 71 to 79, but from 72 it would reach 80, so the
    // cursor stays.
    if (k == Up) at.row = std::max(0, at.row - 1);
    else if (k == Down) at.row = std::min(lastRow, at.row + 1);
    else if (k == Left) at.col = std::max(0, at.col - 1);
    else if (k == Right) at.col = std::min(lastCol, at.col + 1);
    else if (k == Home) at.row = 0;
    else if (k == End) at.row = lastRow;
    else if (charCode(k) == charCode(Tab) && at.col + TabStep <= limits.tabLimit) at.col += TabStep;
    else if (k == ShiftTab && at.col - TabStep >= 0) at.col -= TabStep;
  }
}

}  // namespace kelp

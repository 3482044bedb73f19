/*
 * Turns window positions counted from 1 into console positions counted from 0 and keeps the active
 * window in step with the screen's size. The window's left is passed on unchanged, being the
 * number of columns before the window. Clearing is a console scroll by 0 rows.
 */
#include "display/screen.h"

#include <algorithm>

namespace kelp {

void Screen::readMode() {
  rowsKept = rows();
  win_ = WindowGeometry{};
  win_.promptRow = rows();
  win_.width = cols();
}

void Screen::setTallMode() {
  if (!console_.setRows(50)) console_.setRows(43);
  afterModeChange();
}

void Screen::setRows(int n) {
  console_.setRows(n);
  afterModeChange();
}

// Unlike readMode, this keeps the window's other geometry. modeSwitched is only ever set here, so
// going back to 25 rows leaves it true.
void Screen::afterModeChange() {
  rowsKept = rows();
  win_.promptRow = rows();
  if (rows() > 25) modeSwitched = true;
}

void Screen::writeText(int row, int col, const uint8_t* text, size_t len, uint8_t attr) {
  if (row < 1 || row > rows() || col < 1 || col > cols()) return;
  // At column 75 of 80 there is room for 6 characters.
  size_t room = static_cast<size_t>(cols() - col + 1);
  console_.writeCharsAttr(row - 1, col - 1, text, std::min(len, room), attr);
}

void Screen::scrollTextUp(int n) {
  console_.scrollUp(win_.firstTextRow() - 1, win_.left, win_.lastTextRow() - 1, rightEdge() - 1, n,
                    fillCell());
}

void Screen::scrollTextDown(int n) {
  console_.scrollDown(win_.firstTextRow() - 1, win_.left, win_.lastTextRow() - 1, rightEdge() - 1, n,
                      fillCell());
}

void Screen::clearWindow() {
  console_.scrollUp(win_.statusRow - 1, win_.left, win_.promptRow - 1, rightEdge() - 1, 0, fillCell());
}

// Stops at the window's own width, where clearWindow goes by rightEdge.
void Screen::clearForHelp() {
  console_.scrollUp(win_.statusRow - 1, win_.left, win_.promptRow - 1, win_.left + win_.width - 1, 0,
                    fillCell());
  placeCursor(win_.statusRow, win_.left + 1);
}

void Screen::blockCursor() { console_.setCursorShape(CursorShape{1, 12}); }

}  // namespace kelp

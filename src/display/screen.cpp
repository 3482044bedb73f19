#include "display/screen.h"

#include <algorithm>

namespace kelp {

void Screen::readMode() {
  rowsKept = rows();
  win = WindowGeometry{};
  win.promptRow = rows();
  win.width = cols();
}

void Screen::setTallMode() {
  if (!console_.setRows(50)) console_.setRows(43);
  afterModeChange();
}

void Screen::setRows(int n) {
  console_.setRows(n);
  afterModeChange();
}

void Screen::afterModeChange() {
  rowsKept = rows();
  win.promptRow = rows();
  if (rows() > 25) modeSwitched = true;
}

void Screen::writeText(int row, int col, const uint8_t* text, size_t len, uint8_t attr) {
  if (row < 1 || row > rows() || col < 1 || col > cols()) return;
  size_t room = static_cast<size_t>(cols() - col + 1);
  console_.writeCharsAttr(row - 1, col - 1, text, std::min(len, room), attr);
}

void Screen::scrollTextUp(int n) {
  console_.scrollUp(win.firstTextRow() - 1, win.left, win.lastTextRow() - 1, rightEdge() - 1, n,
                    fillCell());
}

void Screen::scrollTextDown(int n) {
  console_.scrollDown(win.firstTextRow() - 1, win.left, win.lastTextRow() - 1, rightEdge() - 1, n,
                      fillCell());
}

void Screen::clearWindow() {
  console_.scrollUp(win.statusRow - 1, win.left, win.promptRow - 1, rightEdge() - 1, 0, fillCell());
}

void Screen::clearForHelp() {
  console_.scrollUp(win.statusRow - 1, win.left, win.promptRow - 1, win.left + win.width - 1, 0,
                    fillCell());
  placeCursor(win.statusRow, win.left + 1);
}

void Screen::blockCursor() { console_.setCursorShape(CursorShape{1, 12}); }

}  // namespace kelp

#include "display/draw_line.h"

#include <algorithm>

#include "core/kelp.h"

namespace kelp {

void Drawer::prepareWindow() {
  k_.screen.clearWindow();
  k_.status.drawStatus();
  k_.status.drawPrompt();
  rowCounter = k_.screen.win.firstTextRow();
}

bool Drawer::drawLine() {
  const WindowGeometry& w = k_.screen.win;
  const OptionBlock& o = k_.opt;
  Movement& m = k_.move;
  uint8_t lineAttr = o.textColour();
  const bool found = m.current != 0 && m.current == k_.search.foundLine;
  const bool marked = k_.marks.inRange(m.current);
  if (marked) lineAttr = Screen::reversed(o.textColour());
  if (rowCounter != w.firstTextRow()) m.bottom = m.current;
  m.top = m.current - static_cast<uint32_t>(rowCounter - w.firstTextRow());

  std::optional<uint16_t> len = k_.buffer.locate();
  if (len) {
    const uint8_t* text = k_.buffer.locText;
    const int indent = o.device(OptionBlock::LineNumberIndent) && !o.view(OptionBlock::HexMode) ? 9 : 0;
    const int col = w.left + 1 + indent;
    const uint8_t attr = found && !marked ? o.findColour() : lineAttr;
    const int offset = o.horizOffset();
    const int visible = static_cast<int>(*len) - offset;
    const int room = std::min(k_.screen.cols() - w.left, w.width);
    if (visible <= 0) {
      if (marked) k_.screen.writeText(rowCounter, col, std::string(static_cast<size_t>(std::min(32, room)), ' '), attr);
    } else {
      k_.screen.writeText(rowCounter, col, text + offset, static_cast<size_t>(std::min(visible, room)), attr);
    }
    if (found) {
      const uint8_t hl = Screen::highlight(marked ? lineAttr : o.findColour());
      const int start = w.left + k_.search.foundColumn + indent - offset;
      if (start >= 0 && k_.search.foundColumn < *len) {
        size_t n = std::min<size_t>(k_.search.foundLength, static_cast<size_t>(std::max(0, k_.screen.cols() - start)));
        n = std::min<size_t>(n, *len - k_.search.foundColumn);
        k_.screen.writeText(rowCounter, start + 1, text + k_.search.foundColumn, n, hl);
      }
    }
    ++rowCounter;
    const bool echoThis = !k_.marks.marking || marked;
    if (k_.printer.echo && echoThis) k_.printer.echoLine(text, *len);
    if (k_.copyFile.active && echoThis) k_.copyFile.writeLine(text, *len);
  }
  return m.current >= k_.buffer.lastLine;
}

}  // namespace kelp

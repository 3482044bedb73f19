/*
 * Paints the file menu from the state a MenuGrid holds and keeps no picture of its own. A full
 * draw clears the text area, writes the title and passes the shown entries one by one to
 * drawEntry, which can also repaint a single cell in another colour. Cell positions count from 1,
 * so they are lowered by one where a ColumnText is written to the console, which counts from 0.
 */
#include "menu/menu_screen.h"

#include "core/text.h"

namespace kelp {

void MenuScreen::writeLine(int row, const std::string& text) {
  // Padded as well, so nothing of the viewer stays beside a short line.
  const WindowGeometry& w = s_.window();
  s_.writeText(row, w.left + 1, fitWidth(text, static_cast<size_t>(std::max(0, w.width))),
               opt_.statusColour());
}

void MenuScreen::writeLine(int row, ColumnText text) {
  const WindowGeometry& w = s_.window();
  text.resize(static_cast<size_t>(std::max(0, w.width)));
  text.write(s_.console(), row - 1, w.left, opt_.statusColour());
}

void MenuScreen::drawAll(const MenuGrid& g, const std::vector<MenuEntry>& table,
                         const std::string& spec) {
  s_.scrollTextUp(0);
  drawTitle(g, spec);
  // With no entries last() is -1, so the loop does not run.
  for (int i = g.top(); i <= g.last(); ++i) drawEntry(g, table, i, opt_.textColour());
}

void MenuScreen::drawEntry(const MenuGrid& g, const std::vector<MenuEntry>& table, int i,
                           uint8_t attr) {
  // shown() goes by the grid's own count, which is set apart from the table, so the index is
  // checked against both.
  if (i < 0 || static_cast<size_t>(i) >= table.size() || !g.shown(i)) return;
  const bool dayFirst = opt_.display(OptionBlock::DayFirst);
  const MenuEntry& e = table[static_cast<size_t>(i)];
  const bool utf8 = rs_.utf8Text;
  const ColumnText cell = g.setting() == 1 ? wholeNameCell(e, g.nameColumn(), g.windowWidth(), dayFirst, utf8)
                                           : menuCell(e, g.setting(), g.width(), dayFirst, utf8);
  cell.write(s_.console(), cellRow(g, i) - 1, cellColumn(g, i) - 1, attr);
}

void MenuScreen::drawTitle(const MenuGrid& g, const std::string& spec) {
  const auto count = static_cast<unsigned>(g.count());
  // The grid counts entries from 0 and the title from 1.
  writeLine(s_.window().statusRow, menuTitle(static_cast<unsigned>(g.current() + 1), count, spec, rs_.utf8Text));
}

void MenuScreen::drawBottom(unsigned count, uint64_t usedBytes, const std::string& freeField) {
  const bool bar = opt_.flag(OptionBlock::MenuFlags, OptionBlock::CommandBar);
  writeLine(s_.window().promptRow, bar ? menuCommandBar() : menuStatsLine(count, usedBytes, freeField));
}

void MenuScreen::placeCursor(const MenuGrid& g, int i) {
  if (g.count() == 0 || !g.shown(i)) {
    s_.placeCursor(s_.window().firstTextRow(), s_.window().left + 1);
    return;
  }
  s_.placeCursor(cellRow(g, i), cellColumn(g, i));
}

}  // namespace kelp

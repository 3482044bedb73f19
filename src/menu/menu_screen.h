// Drawing the file menu: the title line on the status row, the grid of
// cells between it and the bottom line, and the bottom line itself (command
// bar or statistics) on the prompt row.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/run_state.h"
#include "display/screen.h"
#include "display/shown_text.h"
#include "menu/entry.h"
#include "menu/menu_grid.h"

namespace kelp {

class MenuScreen {
 public:
  MenuScreen(Screen& screen, const OptionBlock& options, const RunState& rs)
      : s_(screen), opt_(options), rs_(rs) {}

  // The text area cleared, the title written and every shown entry drawn
  // in the text colour.
  void drawAll(const MenuGrid& g, const std::vector<MenuEntry>& table, const std::string& spec);
  void drawEntry(const MenuGrid& g, const std::vector<MenuEntry>& table, int i, uint8_t attr);
  void drawTitle(const MenuGrid& g, const std::string& spec);
  // The command bar or the statistics, as the option block chooses.
  void drawBottom(unsigned count, uint64_t usedBytes, const std::string& freeField);
  // The cursor on the first character of entry i's cell, or on the first
  // text row when the table is empty.
  void placeCursor(const MenuGrid& g, int i);

  // Screen row and column (from 1) of entry i's cell.
  int cellRow(const MenuGrid& g, int i) const { return s_.window().firstTextRow() + g.rowOf(i); }
  int cellColumn(const MenuGrid& g, int i) const {
    return g.columnOf(i) * g.width() + s_.window().left + 1;
  }

 private:
  // A line written from the window's first column, cut at its width.
  void writeLine(int row, const std::string& text);
  void writeLine(int row, ColumnText text);
  Screen& s_;
  const OptionBlock& opt_;
  const RunState& rs_;  // UTF-8 text: the names as the host has them
};

}  // namespace kelp

// What to send an xterm-like terminal so that it shows the console's grid:
// keeps a copy of what the terminal shows (the front grid), scrolls the
// terminal where the console scrolled a full-width rectangle, then sends only
// the cells that still differ, with the shortest cursor moves, erase to the
// end of the row for blank tails and only the colours that change.
//
// What it relies on, and nothing more: CUP, CHA, VPA, CUU/CUD/CUF/CUB, CR,
// CR LF above the last row, BS, EL, ED 2, DECSTBM (which homes the cursor),
// SU/SD inside the scroll region, SGR colours; erased cells take the
// background in force (back-colour erase, as xterm and tmux do). It never
// relies on where the cursor goes after the last column.
//
// The scroll region of the last scroll stays set between pictures, so that
// the next step of the same rectangle costs only the SU or SD: no line feed
// on its bottom margin and no CUU/CUD across a margin then. Whoever hands
// the terminal to anyone else calls releaseRegion first.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/console.h"

namespace kelp {

class Renderer {
 public:
  // The full SGR sequence for a PC attribute.
  static std::string sgrFor(uint8_t attr, bool brightBackground);

  // Bright backgrounds instead of blinking: every cell is drawn again.
  void setBrightBackground(bool on);
  bool brightBackground() const { return bright_; }
  // The terminal shows something unknown: the next update redraws it all.
  void invalidate();
  // Someone else set the terminal's colours or moved its cursor.
  void forgetPen() { pen_ = Pen{}; }
  // Appends what gives the whole screen back as the scroll region, the
  // cursor staying where it is: before a child, a suspend or an exit.
  void releaseRegion(std::string& out);

  // The terminal's line discipline turns LF into CR LF (ONLCR): a lone LF
  // then starts the next row.
  void setLineFeedReturns(bool on) { lineFeedReturns_ = on; }

  // Appends what makes the terminal show the console's grid and cursor.
  void update(const Console& console, std::string& out);
  // Appends only the cursor move to the console's cursor.
  void placeCursor(const Console& console, std::string& out);

 private:
  struct Pen {
    int row = -1, col = -1;  // -1: unknown; col == cols: past the last column
    int attr = -1;           // the colours in force, -1 unknown
  };

  bool isBlankLook(Cell c) const { return c.classic() && (c.ch == ' ' || c.ch == 0); }
  int shownBackground(uint8_t attr) const { return bright_ ? attr >> 4 : (attr >> 4) & 7; }
  bool sameLook(Cell a, Cell b) const;
  Cell& front(int row, int col) { return front_[static_cast<size_t>(row) * cols_ + col]; }

  void resize(const Console& console);
  void redrawAll(const Console& console, std::string& out);
  void applyScrolls(const Console& console, bool keepPen, std::string& out);
  bool scrollPays(const Console& console, const ScrollRecord& s, uint8_t fillAttr) const;
  void scrollTerminal(const ScrollRecord& s, std::string& out);
  void setRegion(int top, int bottom, std::string& out);
  bool regionKnown() const { return regionTop_ >= 0; }
  void drawRows(const Console& console, bool topDown, std::string& out);
  void drawRow(const std::vector<Cell>& want, int row, std::string& out);
  void drawRowCells(const std::vector<Cell>& want, int row, bool erase, Pen& pen,
                    std::vector<Cell>& have, std::string& out) const;
  // Which cells of a row holding wide characters must be drawn: those that
  // differ, and the other half of a wide character any of them overwrites.
  std::vector<char> cellsToDraw(const std::vector<Cell>& want, const std::vector<Cell>& have,
                                int eraseAt) const;
  void appendGlyph(const Cell& cell, std::string& out) const;

  void setAttr(Pen& pen, int attr, std::string& out) const;
  void setAttrForBlank(Pen& pen, uint8_t attr, std::string& out) const;
  void moveTo(Pen& pen, int row, int col, std::string& out) const;

  bool bright_ = false;
  bool lineFeedReturns_ = false;
  std::vector<Cell> front_;
  const Console* console_ = nullptr;  // whose cells are drawn (their clusters' text)
  int rows_ = 0, cols_ = 0;
  bool valid_ = false;
  uint64_t lastScroll_ = 0;  // serial of the last console scroll looked at
  Pen pen_;  // the terminal's cursor and colours as they are now
  int regionTop_ = -1, regionBottom_ = -1;  // the terminal's scroll region, -1 unknown
};

}  // namespace kelp

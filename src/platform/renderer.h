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
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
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
    int attr = -1;           // the colours in force (and Underlined), -1 unknown
  };

  // A cursor move chosen by its length, sent only once chosen.
  struct Move {
    enum Kind : uint8_t { None, Cup, CrForward, Cha, Forward, Backspaces, Cub, LineFeed, Vertical, Vpa };
    Kind kind = None;
    int length = 0;
  };

  // A cell as one word: cells are compared and tested a word at a time.
  static uint64_t bitsOf(Cell c) { return std::bit_cast<uint64_t>(c); }
  // The bits that make a cell blank when they are all clear: a classic
  // cell, not underlined, holding a space or byte 0 (0x20 and 0 differ only
  // in the bit the mask leaves out).
  static constexpr uint64_t kBlankBits = std::bit_cast<uint64_t>(Cell{0xDF, 0, 0, 0xFF, 0xFFFFFFFFu});
  static constexpr uint64_t kWideBits = std::bit_cast<uint64_t>(Cell{0, 0, 0xFF, 0, 0});
  static bool isBlankLook(Cell c) { return (bitsOf(c) & kBlankBits) == 0; }
  // What the pen must hold for a cell: its attribute, and underline above it.
  static int styleOf(Cell c) { return c.attr | (c.underline ? Underlined : 0); }
  static constexpr int Underlined = 0x100;
  int shownBackground(uint8_t attr) const { return bright_ ? attr >> 4 : (attr >> 4) & 7; }
  // The attribute bits a blank shows: its background.
  uint64_t backgroundBits() const { return std::bit_cast<uint64_t>(Cell{0, uint8_t(bright_ ? 0xF0 : 0x70), 0, 0, 0}); }
  // Two cells look alike when they are the same, or both blanks on the same
  // background.
  bool sameLook(Cell a, Cell b) const { return !looksUnlike(bitsOf(a), bitsOf(b)); }
  // The same for two cells' words, with no branch.
  bool looksUnlike(uint64_t x, uint64_t y) const {
    const uint64_t d = x ^ y;
    return (d != 0) & ((((x | y) & kBlankBits) | (d & backgroundBits_)) != 0);
  }
  // The first cell from `from` on (before `to`) that does not look alike.
  int firstUnlikeLook(const Cell* a, const Cell* b, int from, int to) const;
  // Whether four cells from c on are the same byte for byte.
  static bool sameFour(const Cell* a, const Cell* b, int c) {
    return ((bitsOf(a[c]) ^ bitsOf(b[c])) | (bitsOf(a[c + 1]) ^ bitsOf(b[c + 1])) |
            (bitsOf(a[c + 2]) ^ bitsOf(b[c + 2])) | (bitsOf(a[c + 3]) ^ bitsOf(b[c + 3]))) == 0;
  }
  // Whether a row holds a wide character; whether either row does, where
  // have is what the row shows and want what is wanted there.
  bool holdsWide(const Cell* a) const;
  bool anyWide(int row, const Cell* have, const Cell* want);
  int blankTailOf(int row, const Cell* want);
  // What a way being tried takes the terminal to show at a row.
  const Cell* front(int row) const { return view_[static_cast<size_t>(row)]; }
  Cell* shownRow(size_t buffer) { return &shown_[buffer * static_cast<size_t>(cols_)]; }
  // Whether the way's row at viewRow is known, by its stamp, to hold what is
  // wanted at row.
  bool knownShown(int viewRow, int row) const {
    const uint64_t stamp = stampAt_[static_cast<size_t>(row)];
    return stamp != 0 && viewStamps_[static_cast<size_t>(viewRow)] == stamp;
  }
  // Whether the cells at have are those wanted at the row (the picture's
  // row there, or a blank row below the mode's rows).
  bool rowShows(const Cell* have, int row, const Cell* want) const;
  // A row of blanks in the attribute, kept until the size changes.
  const Cell* fillRow(uint8_t attr);
  // Whether a row is one of those.
  bool isFill(const Cell* row) const;
  // A way starts from what the terminal shows.
  void beginWay();
  // The chosen way's picture becomes what the terminal shows.
  void keepWay(const Console& console);

  void resize(const Console& console);
  void redrawAll(const Console& console, std::string& out);
  void applyScrolls(const Console& console, bool keepPen, std::string& out);
  bool scrollPays(const Console& console, const ScrollRecord& s, uint8_t fillAttr) const;
  int unlikeCells(const Cell* a, const Cell* b, int& c, int n, int enough) const;
  void scrollTerminal(const ScrollRecord& s, std::string& out);
  void setRegion(int top, int bottom, std::string& out);
  bool regionKnown() const { return regionTop_ >= 0; }
  const Cell* wantedRow(const Console& console, int row) const;
  bool wholeMayPay(const Console& console, size_t best) const;
  // What drawing a row over what it shows needs to know, whatever the pen:
  // the first cell that looks unlike and one past the last (cols_ for
  // both when none does), where its blank tail is best erased (the first
  // cell that looks unlike among the blanks that end the row looking like
  // its last cell; cols_ when none), and whether either row holds a wide
  // character.
  struct RowFacts {
    const Cell* have = nullptr;
    int first = 0, end = 0, eraseAt = 0;
    bool mixed = false;
  };
  bool drawRows(const Console& console, bool topDown, size_t limit, std::string& out);
  bool drawRow(const Cell* want, int row, std::string& out);
  // The row drawn from the pen as it is, leaving the pen after it.
  void drawRowFresh(const Cell* want, int row, const RowFacts& facts, std::string& out);
  struct RowRest;
  const RowRest* knownRest(int row, const Cell* have, const Cell* want, int eraseAt, int c, const Pen& pen) const;
  RowRest& newRest(int row, const Cell* have, const Cell* want, int eraseAt, int c, const Pen& pen);
  static bool samePen(const Pen& a, const Pen& b) { return a.row == b.row && a.col == b.col && a.attr == b.attr; }
  const RowFacts& factsOf(const Cell* have, int row, const Cell* want);
  int drawPlainRun(const Cell* want, const Cell* have, int c, int end, Pen& pen, std::string& out) const;
  bool drawRowCells(const Cell* want, int row, const RowFacts& facts, int eraseAt, Pen& pen, std::string& out,
                    size_t limit);
  // Which cells of a row holding wide characters must be drawn: those that
  // differ, and the other half of a wide character any of them overwrites.
  void cellsToDraw(const Cell* want, const Cell* have, int eraseAt, std::vector<char>& dirty) const;
  void appendGlyph(const Cell& cell, std::string& out) const {
    // A printable ASCII byte is its own glyph.
    if (cell.classic() && cell.ch >= 0x20 && cell.ch < 0x7F) out += static_cast<char>(cell.ch);
    else appendOtherGlyph(cell, out);
  }
  void appendOtherGlyph(const Cell& cell, std::string& out) const;
  size_t glyphLength(const Cell& cell) const;

  // One cell at the pen, in its colours.
  void drawCell(const Cell& cell, Pen& pen, std::string& out) const {
    if (isBlankLook(cell)) {
      if (!blankFits(pen, cell.attr)) setAttrForBlank(pen, cell.attr, out);
    } else if (styleOf(cell) != pen.attr) {
      setAttr(pen, styleOf(cell), out);
    }
    appendGlyph(cell, out);
  }
  // Whether a blank of the attribute shows right in the pen's colours.
  bool blankFits(const Pen& pen, uint8_t attr) const {
    return pen.attr >= 0 && !(pen.attr & Underlined) &&
           shownBackground(static_cast<uint8_t>(pen.attr)) == shownBackground(attr);
  }
  void setAttr(Pen& pen, int attr, std::string& out) const;
  void setAttrForBlank(Pen& pen, uint8_t attr, std::string& out) const;
  Move planMove(const Pen& pen, int row, int col) const;
  void sendMove(const Pen& pen, Move move, int row, int col, std::string& out) const;
  void moveTo(Pen& pen, int row, int col, std::string& out) const;

  bool bright_ = false;
  uint64_t backgroundBits_ = backgroundBits();
  bool lineFeedReturns_ = false;
  // The front grid: what the terminal shows, row r in buffer order_[r] of
  // shown_, so that a scroll moves no cells. A way being tried changes only
  // view_, its rows pointing at shown rows, rows of blanks or the wanted
  // rows it drew; nothing is copied until a way is chosen.
  std::vector<Cell> shown_;
  std::vector<size_t> order_;
  // The console's stamp of the row each shown row was copied from (0: none),
  // and whose stamps they are: a wanted row with the same stamp is known to
  // hold the same cells without comparing them.
  std::vector<uint64_t> shownStamps_;
  uint64_t stampsOf_ = 0;
  std::vector<uint64_t> stampAt_;  // the wanted rows' stamps in this update, 0 below the mode's rows
  std::vector<const Cell*> view_;
  std::vector<uint64_t> viewStamps_;  // the stamp of what each row of view_ holds, 0 when none
  struct Scrolled {
    int top, bottom, n;
  };
  std::vector<Scrolled> scrolled_;  // the scrolls of the way being tried
  const Console* console_ = nullptr;  // whose cells are drawn (their clusters' text)
  int rows_ = 0, cols_ = 0;
  bool valid_ = false;
  uint64_t lastScroll_ = 0;  // serial of the last console scroll looked at
  Pen pen_;  // the terminal's cursor and colours as they are now
  int regionTop_ = -1, regionBottom_ = -1;  // the terminal's scroll region, -1 unknown

  // Kept between pictures so that a picture allocates nothing once warm.
  std::vector<Cell> blankRow_;             // a row below the mode's rows
  std::vector<const Cell*> bestView_;
  std::vector<Scrolled> bestScrolled_;
  std::vector<std::vector<Cell>> fills_;  // rows of blanks, one an attribute
  std::vector<uint8_t> fillAttrs_;
  // The last two rows each row of the picture was compared with in this
  // update, and the answers.
  struct RowAnswers {
    std::pair<const Cell*, bool> answers[2] = {{nullptr, false}, {nullptr, false}};
    int next = 0;
  };
  mutable std::vector<RowAnswers> rowAnswers_;  // a memo: asking changes nothing else
  // The facts of the last two rows each row was drawn over in this update.
  struct KnownFacts {
    RowFacts facts[2];
    int next = 0;
  };
  std::vector<KnownFacts> rowFacts_;
  // Of each row in this update: where the wanted row's blank tail starts
  // and whether it holds a wide character (-1: not looked at yet).
  std::vector<int> tailStarts_;
  std::vector<int8_t> wantWide_;
  // Whether each shown row holds a wide character, -1 not looked at since
  // it changed.
  std::vector<int8_t> shownWide_;
  // How far each row's cells were counted against what it shows before the
  // scrolls: unlike ones, n of them before c.
  struct Counted {
    const Cell* have = nullptr;
    int n = 0, c = 0;
  };
  mutable std::vector<Counted> beforeCounts_;
  size_t fillsUsed_ = 0;
  std::string best_, attempt_, rowCells_, rowErased_;
  std::vector<char> dirty_;  // the cells to draw of a row with wide characters
  // The rows drawn in this update's earlier ways: a row's bytes depend only
  // on what it shows, what is wanted there, the pen and the scroll region,
  // so another way that reaches the row the same way sends the same bytes.
  struct DrawnRow {
    const Cell* have;
    const Cell* want;
    Pen penBefore, penAfter;
    int regionTop, regionBottom;
    std::string bytes;
  };
  std::vector<std::vector<DrawnRow>> drawnRows_;  // one list a row
  std::vector<size_t> drawnUsed_;
  // What the rest of a row without wide characters took in this update
  // once its first cell was drawn, over the same cells and towards the same
  // end: from there the bytes depend only on the pen and the scroll region.
  struct RowRest {
    const Cell* have;
    const Cell* want;
    int eraseAt, c;  // c: the first cell drawn
    Pen pen, penAfter;
    int regionTop, regionBottom;
    bool whole;  // the rest was drawn to the row's end
    std::string bytes;
  };
  std::vector<std::vector<RowRest>> rowRests_;  // one list a row
  std::vector<size_t> restsUsed_;
  int rowsDrawn_ = 0;  // rows that differed in the pictures drawn since it was cleared
  // What scrollPays found in this update's earlier ways: every way starts
  // from the same front grid, so the same scroll after the same decisions
  // with the same fill gives the same answer.
  struct ScrollAnswer {
    size_t index;
    uint64_t earlier;  // one bit a scroll before it: done or not
    uint8_t fillAttr;
    bool pays;
  };
  std::vector<ScrollAnswer> scrollAnswers_;
  // Whether a scroll of this update found the pen in colours that do not
  // show its fill, so that keeping the pen is a way of its own.
  bool penMatters_ = false;
};

}  // namespace kelp

#include "platform/renderer.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

#include "platform/cp437.h"

namespace kelp {

namespace {

constexpr Cell kBlank{' ', 0x07};

int ansiColour(int pc) { return (pc & 2) | ((pc & 1) << 2) | ((pc & 4) >> 2); }

void appendNumber(std::string& out, int n) { out += std::to_string(n); }

// "ESC [ n x" with n left out when it is the default 1.
void appendRelative(std::string& out, int n, char final) {
  out += "\x1b[";
  if (n != 1) appendNumber(out, n);
  out += final;
}

Cell cellShown(const Console& console, int row, int col) {
  return row < console.rows() ? console.at(row, col) : kBlank;
}

// Output longer than four rows' worth (and this) hides the cursor meanwhile.
constexpr size_t kHideCursorBytes = 256;
// Output longer than this is compared with erasing the whole screen first.
constexpr size_t kWholeScreenWorthTrying = 32;
// A scroll of the terminal costs about this many cells' worth of bytes.
constexpr int kScrollCost = 16;

}  // namespace

std::string Renderer::sgrFor(uint8_t attr, bool brightBackground) {
  const int fg = attr & 0x0F;
  const int bg = attr >> 4;
  std::string out = "\x1b[0;";
  appendNumber(out, (fg < 8 ? 30 : 90) + ansiColour(fg & 7));
  out += ';';
  if (brightBackground) {
    appendNumber(out, (bg < 8 ? 40 : 100) + ansiColour(bg & 7));
  } else {
    appendNumber(out, 40 + ansiColour(bg & 7));
    if (bg & 8) out += ";5";
  }
  out += 'm';
  return out;
}

void Renderer::setBrightBackground(bool on) {
  if (on == bright_) return;
  bright_ = on;
  invalidate();  // every blinking cell now shows differently
}

void Renderer::invalidate() {
  valid_ = false;
  pen_ = Pen{};
  regionTop_ = regionBottom_ = -1;  // whoever drew may have set one
}

void Renderer::releaseRegion(std::string& out) {
  if (rows_ == 0 || (regionTop_ == 0 && regionBottom_ == rows_ - 1)) return;
  const Pen was = pen_;
  setRegion(0, rows_ - 1, out);
  if (was.row >= 0 && was.col >= 0 && was.col < cols_) moveTo(pen_, was.row, was.col, out);
  else pen_.row = pen_.col = -1;
}

bool Renderer::sameLook(Cell a, Cell b) const {
  const bool blankA = isBlankLook(a), blankB = isBlankLook(b);
  if (blankA != blankB) return false;
  // A blank shows only its background.
  if (blankA) return shownBackground(a.attr) == shownBackground(b.attr);
  return a == b;
}

void Renderer::appendGlyph(const Cell& cell, std::string& out) const {
  if (cell.classic()) out += cp437Glyph(cell.ch);
  else out += console_->cellText(cell);
}

std::vector<char> Renderer::cellsToDraw(const std::vector<Cell>& want, const std::vector<Cell>& have,
                                        int eraseAt) const {
  std::vector<char> dirty(static_cast<size_t>(cols_));
  for (int c = 0; c < cols_; ++c) dirty[c] = !sameLook(have[c], want[c]);
  // An erase from a tail takes its head's half too.
  if (eraseAt > 0 && eraseAt < cols_ && have[eraseAt].tail()) dirty[eraseAt - 1] = 1;
  for (bool spread = true; spread;) {
    spread = false;
    for (int c = 0; c < cols_; ++c) {
      if (!dirty[c]) continue;
      if (c > 0 && !dirty[c - 1] && (have[c].tail() || want[c].tail())) {
        dirty[c - 1] = 1;
        spread = true;
      }
      if (c + 1 < cols_ && !dirty[c + 1] && have[c].wide) {
        dirty[c + 1] = 1;
        spread = true;
      }
    }
  }
  return dirty;
}

void Renderer::resize(const Console& console) {
  const int rows = console.physicalRows(), cols = console.cols();
  if (rows == rows_ && cols == cols_) return;
  rows_ = rows;
  cols_ = cols;
  front_.assign(static_cast<size_t>(rows) * cols, kBlank);
  invalidate();
}

void Renderer::setAttr(Pen& pen, int attr, std::string& out) const {
  if (attr == pen.attr) return;
  if (pen.attr < 0) {
    out += sgrFor(static_cast<uint8_t>(attr), bright_);
    pen.attr = attr;
    return;
  }
  // Only what changes: foreground, background, blinking.
  std::array<int, 3> params{};
  size_t count = 0;
  const int fgOld = pen.attr & 0x0F, fgNew = attr & 0x0F;
  const int bgOld = pen.attr >> 4, bgNew = attr >> 4;
  if (fgOld != fgNew) params[count++] = (fgNew < 8 ? 30 : 90) + ansiColour(fgNew & 7);
  if (bright_) {
    if (bgOld != bgNew) params[count++] = (bgNew < 8 ? 40 : 100) + ansiColour(bgNew & 7);
  } else {
    if ((bgOld & 7) != (bgNew & 7)) params[count++] = 40 + ansiColour(bgNew & 7);
    if ((bgOld & 8) != (bgNew & 8)) params[count++] = bgNew & 8 ? 5 : 25;
  }
  out += "\x1b[";
  for (size_t i = 0; i < count; ++i) {
    if (i) out += ';';
    appendNumber(out, params[i]);
  }
  out += 'm';
  pen.attr = attr;
}

// A blank needs only the right background: the foreground in force stays.
void Renderer::setAttrForBlank(Pen& pen, uint8_t attr, std::string& out) const {
  if (pen.attr >= 0 && shownBackground(static_cast<uint8_t>(pen.attr)) == shownBackground(attr))
    return;
  int want = attr;
  if (pen.attr >= 0) {
    want = bright_ ? (pen.attr & 0x0F) | (attr & 0xF0) : (pen.attr & 0x8F) | (attr & 0x70);
  }
  setAttr(pen, want, out);
}

// The shortest sequence that puts the cursor at (row, col).
void Renderer::moveTo(Pen& pen, int row, int col, std::string& out) const {
  if (pen.row == row && pen.col == col) return;
  std::string best = "\x1b[";
  if (row > 0) appendNumber(best, row + 1);
  if (col > 0) {
    best += ';';
    appendNumber(best, col + 1);
  }
  best += 'H';
  auto consider = [&best](std::string s) {
    if (s.size() < best.size()) best = std::move(s);
  };
  // prefix, then forward to col.
  auto forward = [](std::string_view prefix, int n) {
    std::string s(prefix);
    if (n > 0) appendRelative(s, n, 'C');
    return s;
  };
  const bool placed = pen.row >= 0 && pen.col >= 0;
  const bool pastEnd = pen.col >= cols_;  // where the next glyph goes is not certain
  if (placed && pen.row == row) {
    consider(forward("\r", col));
    std::string cha = "\x1b[";
    if (col > 0) appendNumber(cha, col + 1);
    cha += 'G';
    consider(cha);
    if (!pastEnd) {
      if (col > pen.col) consider(forward("", col - pen.col));
      if (col < pen.col) {
        const int back = pen.col - col;
        if (back <= 2) consider(std::string(static_cast<size_t>(back), '\b'));
        std::string cub;
        appendRelative(cub, back, 'D');
        consider(cub);
      }
    }
  }
  // CR LF (or LF where the line discipline adds the CR) moves down a row
  // except on the bottom margin, where it scrolls.
  const bool onBottomMargin = !regionKnown() || pen.row == regionBottom_;
  if (placed && row == pen.row + 1 && row < rows_ && !onBottomMargin)
    consider(forward(lineFeedReturns_ ? "\n" : "\r\n", col));
  if (placed && !pastEnd && col == pen.col && row != pen.row) {
    // CUD and CUU stop at a margin they would cross.
    const bool down = row > pen.row;
    const bool crosses = !regionKnown() || (down ? pen.row <= regionBottom_ && row > regionBottom_
                                                 : pen.row >= regionTop_ && row < regionTop_);
    if (!crosses) {
      std::string vertical;
      appendRelative(vertical, std::abs(row - pen.row), down ? 'B' : 'A');
      consider(vertical);
    }
    std::string vpa = "\x1b[";
    appendNumber(vpa, row + 1);
    vpa += 'd';
    consider(vpa);
  }
  out += best;
  pen.row = row;
  pen.col = col;
}

void Renderer::drawRowCells(const std::vector<Cell>& want, int row, bool erase, Pen& pen,
                            std::vector<Cell>& have, std::string& out) const {
  int eraseAt = cols_;
  if (erase && isBlankLook(want[cols_ - 1])) {
    const int bg = shownBackground(want[cols_ - 1].attr);
    int tail = cols_;
    while (tail > 0 && isBlankLook(want[tail - 1]) && shownBackground(want[tail - 1].attr) == bg)
      --tail;
    for (int c = tail; c < cols_; ++c) {
      if (!sameLook(have[c], want[c])) {
        eraseAt = c;
        break;
      }
    }
  }
  // Wide characters make the row's cells depend on each other.
  bool mixed = false;
  for (int c = 0; c < cols_ && !mixed; ++c) mixed = want[c].wide || have[c].wide;
  std::vector<char> dirty;
  if (mixed) dirty = cellsToDraw(want, have, eraseAt);
  for (int c = 0; c < eraseAt; ++c) {
    if (mixed ? !dirty[c] : sameLook(have[c], want[c])) continue;
    if (want[c].tail()) continue;  // drawn with its head
    std::string move;
    Pen moved = pen;
    moveTo(moved, row, c, move);
    // Printing the unchanged cells up to c again can be shorter than a move.
    if (!mixed && pen.row == row && pen.col >= 0 && pen.col < c && pen.attr >= 0) {
      std::string again;
      int x = pen.col;
      for (; x < c && again.size() <= move.size(); ++x) {
        Cell printed = want[x];
        printed.attr = static_cast<uint8_t>(pen.attr);
        if (!sameLook(printed, want[x])) break;
        appendGlyph(want[x], again);
      }
      if (x == c && again.size() <= move.size()) {
        for (x = pen.col; x < c; ++x) {
          have[x] = want[x];
          have[x].attr = static_cast<uint8_t>(pen.attr);
        }
        move = std::move(again);
        moved.col = c;
      }
    }
    out += move;
    pen = moved;
    if (isBlankLook(want[c])) setAttrForBlank(pen, want[c].attr, out);
    else setAttr(pen, want[c].attr, out);
    appendGlyph(want[c], out);
    have[c] = want[c];
    have[c].attr = static_cast<uint8_t>(pen.attr);
    pen.col = c + 1;
    if (want[c].wide) {
      have[c + 1] = want[c + 1];
      have[c + 1].attr = static_cast<uint8_t>(pen.attr);
      pen.col = c + 2;
    }
  }
  if (eraseAt < cols_) {
    moveTo(pen, row, eraseAt, out);
    setAttrForBlank(pen, want[cols_ - 1].attr, out);
    out += "\x1b[K";
    for (int c = eraseAt; c < cols_; ++c) have[c] = Cell{' ', static_cast<uint8_t>(pen.attr)};
  }
}

// The row drawn cell by cell or with its blank tail erased, whichever is shorter.
void Renderer::drawRow(const std::vector<Cell>& want, int row, std::string& out) {
  Cell* first = &front(row, 0);
  bool differs = false;
  for (int c = 0; c < cols_ && !differs; ++c) differs = !sameLook(first[c], want[c]);
  if (!differs) return;
  std::vector<Cell> have(first, first + cols_);
  Pen pen = pen_;
  std::string cells;
  drawRowCells(want, row, false, pen, have, cells);
  if (isBlankLook(want[cols_ - 1])) {
    std::vector<Cell> haveErased(first, first + cols_);
    Pen penErased = pen_;
    std::string erased;
    drawRowCells(want, row, true, penErased, haveErased, erased);
    if (erased.size() < cells.size()) {
      cells = std::move(erased);
      pen = penErased;
      have = std::move(haveErased);
    }
  }
  out += cells;
  pen_ = pen;
  std::copy(have.begin(), have.end(), first);
}

// The whole screen erased in the commonest background, so that only the
// rest is drawn; the scroll region is reset in case a child left one.
void Renderer::redrawAll(const Console& console, std::string& out) {
  std::array<int, 16> count{};
  std::array<int, 16> attrOf{};
  for (int r = 0; r < rows_; ++r) {
    for (int c = 0; c < cols_; ++c) {
      const Cell cell = cellShown(console, r, c);
      if (!isBlankLook(cell)) continue;
      const int bg = shownBackground(cell.attr);
      if (count[bg]++ == 0) attrOf[bg] = cell.attr;
    }
  }
  const auto most = std::max_element(count.begin(), count.end()) - count.begin();
  const uint8_t attr = count[most] > 0 ? static_cast<uint8_t>(attrOf[most]) : kBlank.attr;
  out += "\x1b[r";
  regionTop_ = 0;
  regionBottom_ = rows_ - 1;
  pen_ = Pen{0, 0, -1};
  setAttr(pen_, attr, out);
  out += "\x1b[2J";
  std::fill(front_.begin(), front_.end(), Cell{' ', attr});
  valid_ = true;
}

bool Renderer::scrollPays(const Console& console, const ScrollRecord& s, uint8_t fillAttr) const {
  const int n = std::abs(s.n);
  int before = 0, after = 0;
  const Cell fill{' ', fillAttr};
  for (int r = s.top; r <= s.bottom; ++r) {
    // The row that a scroll brings to r, or the fill.
    const int from = s.n > 0 ? r + n : r - n;
    const bool filled = from < s.top || from > s.bottom;
    for (int c = 0; c < cols_; ++c) {
      const Cell want = cellShown(console, r, c);
      before += !sameLook(front_[static_cast<size_t>(r) * cols_ + c], want);
      const Cell moved = filled ? fill : front_[static_cast<size_t>(from) * cols_ + c];
      after += !sameLook(moved, want);
    }
  }
  return after + kScrollCost < before;
}

// DECSTBM, which homes the cursor.
void Renderer::setRegion(int top, int bottom, std::string& out) {
  out += "\x1b[";
  if (top > 0) appendNumber(out, top + 1);
  if (bottom < rows_ - 1) {
    out += ';';
    appendNumber(out, bottom + 1);
  }
  out += 'r';
  regionTop_ = top;
  regionBottom_ = bottom;
  pen_.row = 0;
  pen_.col = 0;
}

// The region is left set: the next step of the same rectangle needs none.
void Renderer::scrollTerminal(const ScrollRecord& s, std::string& out) {
  if (s.top != regionTop_ || s.bottom != regionBottom_) setRegion(s.top, s.bottom, out);
  const int n = std::abs(s.n);
  appendRelative(out, n, s.n > 0 ? 'S' : 'T');
  if (pen_.col >= cols_) pen_.row = -1;  // past the last column the cursor is best placed again
  const Cell fill{' ', static_cast<uint8_t>(pen_.attr)};
  auto row = [this](int r) { return front_.begin() + static_cast<std::ptrdiff_t>(r) * cols_; };
  if (s.n > 0) {
    for (int r = s.top; r + n <= s.bottom; ++r) std::copy(row(r + n), row(r + n + 1), row(r));
    for (int r = s.bottom - n + 1; r <= s.bottom; ++r) std::fill(row(r), row(r + 1), fill);
  } else {
    for (int r = s.bottom; r - n >= s.top; --r) std::copy(row(r - n), row(r - n + 1), row(r));
    for (int r = s.top; r < s.top + n; ++r) std::fill(row(r), row(r + 1), fill);
  }
}

// Scrolls of the whole width are done on the terminal too where that leaves
// fewer cells to draw; a run of scrolls of one rectangle counts as one.
void Renderer::applyScrolls(const Console& console, bool keepPen, std::string& out) {
  const std::vector<ScrollRecord>& all = console.recentScrolls();
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].serial <= lastScroll_) continue;
    ScrollRecord s = all[i];
    while (i + 1 < all.size()) {
      const ScrollRecord& next = all[i + 1];
      const bool same = next.top == s.top && next.bottom == s.bottom && next.left == s.left &&
                        next.right == s.right && next.fill == s.fill && (next.n > 0) == (s.n > 0);
      if (!same) break;
      s.n += next.n;
      ++i;
    }
    const int height = s.bottom - s.top + 1;
    if (s.left != 0 || s.right != cols_ - 1 || s.bottom >= rows_) continue;
    if (s.n == 0 || std::abs(s.n) >= height) continue;
    // The rows a scroll uncovers take the background in force: the fill's,
    // or whatever the pen has when that is cheaper overall.
    Pen pen = pen_;
    std::string sgr;
    if (!keepPen || pen.attr < 0) setAttrForBlank(pen, s.fill.attr, sgr);
    if (!scrollPays(console, s, static_cast<uint8_t>(pen.attr))) continue;
    out += sgr;
    pen_ = pen;
    scrollTerminal(s, out);
  }
}

void Renderer::drawRows(const Console& console, bool topDown, std::string& out) {
  std::vector<Cell> want(static_cast<size_t>(cols_));
  for (int i = 0; i < rows_; ++i) {
    const int r = topDown ? i : rows_ - 1 - i;
    for (int c = 0; c < cols_; ++c) want[c] = cellShown(console, r, c);
    drawRow(want, r, out);
  }
}

// From what the terminal shows now, by one of several ways; the shortest
// is kept. The order of the rows matters because the colours in force at
// the end of one picture are where the next begins.
void Renderer::update(const Console& console, std::string& out) {
  console_ = &console;
  resize(console);
  std::string cells;
  if (!valid_) {
    redrawAll(console, cells);
    drawRows(console, true, cells);
  } else {
    enum : unsigned { kBottomUp = 1, kKeepPen = 2, kWhole = 4 };
    const std::vector<Cell> before = front_;
    const Pen penBefore = pen_;
    const int topBefore = regionTop_, bottomBefore = regionBottom_;
    std::vector<Cell> bestFront;
    Pen bestPen;
    int bestTop = -1, bestBottom = -1;
    bool tried = false;
    auto attempt = [&](unsigned way) {
      front_ = before;
      pen_ = penBefore;
      regionTop_ = topBefore;
      regionBottom_ = bottomBefore;
      std::string s;
      if (way & kWhole) {
        redrawAll(console, s);
        drawRows(console, true, s);
      } else {
        applyScrolls(console, (way & kKeepPen) != 0, s);
        drawRows(console, (way & kBottomUp) == 0, s);
      }
      if (!tried || s.size() < cells.size()) {
        cells = std::move(s);
        bestFront = front_;
        bestPen = pen_;
        bestTop = regionTop_;
        bestBottom = regionBottom_;
        tried = true;
      }
    };
    attempt(0);
    if (!cells.empty()) {
      attempt(kBottomUp);
      if (!console.recentScrolls().empty()) {
        attempt(kKeepPen);
        attempt(kKeepPen | kBottomUp);
      }
    }
    // Where most of the screen changed, erasing it all may be shorter.
    if (cells.size() > kWholeScreenWorthTrying) attempt(kWhole);
    front_ = std::move(bestFront);
    pen_ = bestPen;
    regionTop_ = bestTop;
    regionBottom_ = bestBottom;
  }
  if (!console.recentScrolls().empty()) lastScroll_ = console.recentScrolls().back().serial;
  if (cells.size() > std::max(kHideCursorBytes, static_cast<size_t>(4 * cols_))) {
    out += "\x1b[?25l";  // no cursor flying over the picture
    out += cells;
    out += "\x1b[?25h";
  } else {
    out += cells;
  }
  placeCursor(console, out);
}

void Renderer::placeCursor(const Console& console, std::string& out) {
  moveTo(pen_, console.cursorRow(), console.cursorCol(), out);
}

}  // namespace kelp

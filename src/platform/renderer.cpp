#include "platform/renderer.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>

#include "platform/cp437.h"

namespace kelp {

namespace {

constexpr Cell kBlank{' ', 0x07};

int ansiColour(int pc) { return (pc & 2) | ((pc & 1) << 2) | ((pc & 4) >> 2); }

int digits(int n) {
  int d = 1;
  for (; n >= 10; n /= 10) ++d;
  return d;
}

void appendNumber(std::string& out, int n) {
  char buf[12];
  char* p = buf + sizeof buf;
  do {
    *--p = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  out.append(p, buf + sizeof buf);
}

// "ESC [ n x" with n left out when it is the default 1.
void appendRelative(std::string& out, int n, char final) {
  out += "\x1b[";
  if (n != 1) appendNumber(out, n);
  out += final;
}
int relativeLength(int n) { return 3 + (n != 1 ? digits(n) : 0); }

// A cell has no padding, so its bytes compare as its fields do.
static_assert(std::has_unique_object_representations_v<Cell>);

bool sameCells(const Cell* a, const Cell* b, int n) {
  return std::memcmp(a, b, static_cast<size_t>(n) * sizeof(Cell)) == 0;
}

constexpr size_t kNoLimit = std::numeric_limits<size_t>::max();

uint64_t bitsAt(const Cell* row, int c) { return std::bit_cast<uint64_t>(row[c]); }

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
  backgroundBits_ = backgroundBits();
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

// Four cells at a time: a group where no cell looks unlike is passed over
// whole, with no branch a cell.
int Renderer::firstUnlikeLook(const Cell* a, const Cell* b, int from, int to) const {
  // An int, not a bool, so the four are or-ed without a branch between them.
  auto unlike = [this, a, b](int c) -> int { return looksUnlike(bitsAt(a, c), bitsAt(b, c)); };
  int c = from;
  for (; c + 4 <= to; c += 4) {
    if (sameFour(a, b, c)) continue;
    if (unlike(c) | unlike(c + 1) | unlike(c + 2) | unlike(c + 3)) break;
  }
  for (; c < to; ++c)
    if (unlike(c)) return c;
  return to;
}

bool Renderer::holdsWide(const Cell* a) const {
  uint64_t bits[4] = {};
  int c = 0;
  for (; c + 4 <= cols_; c += 4)
    for (int k = 0; k < 4; ++k) bits[k] |= bitsAt(a, c + k);
  for (; c < cols_; ++c) bits[0] |= bitsAt(a, c);
  return ((bits[0] | bits[1] | bits[2] | bits[3]) & kWideBits) != 0;
}

// Rows of blanks hold no wide character; a wanted row or a shown one is
// looked at once until it changes.
bool Renderer::anyWide(int row, const Cell* have, const Cell* want) {
  int8_t& wanted = wantWide_[static_cast<size_t>(row)];
  if (wanted < 0) wanted = holdsWide(want);
  if (wanted) return true;
  if (have >= shown_.data() && have < shown_.data() + shown_.size()) {
    int8_t& shown = shownWide_[static_cast<size_t>(have - shown_.data()) / static_cast<size_t>(cols_)];
    if (shown < 0) shown = holdsWide(have);
    return shown != 0;
  }
  if (have == blankRow_.data() || isFill(have)) return false;
  return holdsWide(have);
}

bool Renderer::isFill(const Cell* row) const {
  for (size_t i = 0; i < fillsUsed_; ++i)
    if (row == fills_[i].data()) return true;
  return false;
}

// The blanks that end the wanted row looking like its last cell start here
// (cols_ when the last cell is no blank).
int Renderer::blankTailOf(int row, const Cell* want) {
  int& tail = tailStarts_[static_cast<size_t>(row)];
  if (tail >= 0) return tail;
  tail = cols_;
  if (!isBlankLook(want[cols_ - 1])) return tail;
  const uint64_t last = bitsAt(want, cols_ - 1);
  tail = cols_ - 1;
  auto likeLast = [&](int c) { return bitsAt(want, c) == last || !looksUnlike(bitsAt(want, c), last); };
  while (tail >= 4 && ((bitsAt(want, tail - 1) ^ last) | (bitsAt(want, tail - 2) ^ last) |
                       (bitsAt(want, tail - 3) ^ last) | (bitsAt(want, tail - 4) ^ last)) == 0)
    tail -= 4;
  while (tail > 0 && likeLast(tail - 1)) --tail;
  return tail;
}

void Renderer::appendOtherGlyph(const Cell& cell, std::string& out) const {
  if (cell.classic()) out += cp437Glyph(cell.ch);
  else out += console_->cellText(cell);
}

size_t Renderer::glyphLength(const Cell& cell) const {
  return cell.classic() ? cp437Glyph(cell.ch).size() : console_->cellText(cell).size();
}

void Renderer::cellsToDraw(const Cell* want, const Cell* have, int eraseAt, std::vector<char>& dirty) const {
  dirty.assign(static_cast<size_t>(cols_), 0);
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
}

void Renderer::resize(const Console& console) {
  const int rows = console.physicalRows(), cols = console.cols();
  if (rows == rows_ && cols == cols_) return;
  rows_ = rows;
  cols_ = cols;
  shown_.assign(static_cast<size_t>(rows) * cols, kBlank);
  order_.resize(static_cast<size_t>(rows));
  for (size_t r = 0; r < order_.size(); ++r) order_[r] = r;
  shownStamps_.assign(static_cast<size_t>(rows), 0);
  shownWide_.assign(static_cast<size_t>(rows), 0);
  view_.assign(static_cast<size_t>(rows), nullptr);
  blankRow_.assign(static_cast<size_t>(cols), kBlank);
  fills_.clear();
  fillAttrs_.clear();
  fillsUsed_ = 0;
  invalidate();
}

const Cell* Renderer::fillRow(uint8_t attr) {
  for (size_t i = 0; i < fillsUsed_; ++i)
    if (fillAttrs_[i] == attr) return fills_[i].data();
  if (fillsUsed_ == fills_.size()) {
    fills_.emplace_back();
    fillAttrs_.push_back(attr);
  }
  fillAttrs_[fillsUsed_] = attr;
  std::vector<Cell>& row = fills_[fillsUsed_++];
  row.assign(static_cast<size_t>(cols_), Cell{' ', attr});
  return row.data();
}

// Nothing a row of the front or of the picture points at changes during an
// update, so each way asks again only about rows no earlier way compared.
bool Renderer::rowShows(const Cell* have, int row, const Cell* want) const {
  RowAnswers& known = rowAnswers_[static_cast<size_t>(row)];
  for (const auto& [seen, same] : known.answers)
    if (seen == have) return same;
  const bool same = sameCells(have, want, cols_);
  known.answers[known.next] = {have, same};
  known.next ^= 1;
  return same;
}

void Renderer::beginWay() {
  view_.resize(static_cast<size_t>(rows_));
  viewStamps_.resize(static_cast<size_t>(rows_));
  for (int r = 0; r < rows_; ++r) {
    view_[static_cast<size_t>(r)] = shownRow(order_[static_cast<size_t>(r)]);
    viewStamps_[static_cast<size_t>(r)] = shownStamps_[order_[static_cast<size_t>(r)]];
  }
  scrolled_.clear();
}

// The way's scrolls move the shown rows as they moved the terminal's; a row
// that then differs from the way's picture takes the wanted cells (after a
// whole way every row does).
void Renderer::keepWay(const Console& console) {
  for (const Scrolled& s : scrolled_) {
    const auto first = order_.begin() + s.top, last = order_.begin() + s.bottom + 1;
    if (s.n > 0) std::rotate(first, first + s.n, last);
    else std::rotate(first, last + s.n, last);
  }
  for (int r = 0; r < rows_; ++r) {
    Cell* row = shownRow(order_[static_cast<size_t>(r)]);
    if (view_[static_cast<size_t>(r)] != row) {
      std::copy_n(wantedRow(console, r), cols_, row);
      shownWide_[order_[static_cast<size_t>(r)]] = -1;
    }
    shownStamps_[order_[static_cast<size_t>(r)]] = stampAt_[static_cast<size_t>(r)];
  }
}

void Renderer::setAttr(Pen& pen, int attr, std::string& out) const {
  if (attr == pen.attr) return;
  if (pen.attr < 0) {
    out += sgrFor(static_cast<uint8_t>(attr), bright_);
    if (attr & Underlined) out.insert(out.size() - 1, ";4");
    pen.attr = attr;
    return;
  }
  // Only what changes: foreground, background, blinking, underline.
  std::array<int, 4> params{};
  size_t count = 0;
  const int fgOld = pen.attr & 0x0F, fgNew = attr & 0x0F;
  const int bgOld = (pen.attr >> 4) & 0x0F, bgNew = (attr >> 4) & 0x0F;
  if (fgOld != fgNew) params[count++] = (fgNew < 8 ? 30 : 90) + ansiColour(fgNew & 7);
  if (bright_) {
    if (bgOld != bgNew) params[count++] = (bgNew < 8 ? 40 : 100) + ansiColour(bgNew & 7);
  } else {
    if ((bgOld & 7) != (bgNew & 7)) params[count++] = 40 + ansiColour(bgNew & 7);
    if ((bgOld & 8) != (bgNew & 8)) params[count++] = bgNew & 8 ? 5 : 25;
  }
  if ((pen.attr ^ attr) & Underlined) params[count++] = attr & Underlined ? 4 : 24;
  out += "\x1b[";
  for (size_t i = 0; i < count; ++i) {
    if (i) out += ';';
    appendNumber(out, params[i]);
  }
  out += 'm';
  pen.attr = attr;
}

// A blank needs only the right background, and no underline: the
// foreground in force stays.
void Renderer::setAttrForBlank(Pen& pen, uint8_t attr, std::string& out) const {
  if (blankFits(pen, attr)) return;
  int want = attr;
  if (pen.attr >= 0) {
    want = bright_ ? (pen.attr & 0x0F) | (attr & 0xF0) : (pen.attr & 0x8F) | (attr & 0x70);
  }
  setAttr(pen, want, out);
}

// The shortest sequence that puts the cursor at (row, col), by its length:
// nothing is written until it is chosen.
Renderer::Move Renderer::planMove(const Pen& pen, int row, int col) const {
  if (pen.row == row && pen.col == col) return Move{};
  Move best{Move::Cup, 3 + (row > 0 ? digits(row + 1) : 0) + (col > 0 ? 1 + digits(col + 1) : 0)};
  auto consider = [&best](Move::Kind kind, int length) {
    if (length < best.length) best = Move{kind, length};
  };
  // prefix, then forward to col.
  auto forward = [](int prefix, int n) { return prefix + (n > 0 ? relativeLength(n) : 0); };
  const bool placed = pen.row >= 0 && pen.col >= 0;
  const bool pastEnd = pen.col >= cols_;  // where the next glyph goes is not certain
  if (placed && pen.row == row) {
    consider(Move::CrForward, forward(1, col));
    consider(Move::Cha, 3 + (col > 0 ? digits(col + 1) : 0));
    if (!pastEnd) {
      if (col > pen.col) consider(Move::Forward, relativeLength(col - pen.col));
      if (col < pen.col) {
        const int back = pen.col - col;
        if (back <= 2) consider(Move::Backspaces, back);
        consider(Move::Cub, relativeLength(back));
      }
    }
  }
  // CR LF (or LF where the line discipline adds the CR) moves down a row
  // except on the bottom margin, where it scrolls.
  const bool onBottomMargin = !regionKnown() || pen.row == regionBottom_;
  if (placed && row == pen.row + 1 && row < rows_ && !onBottomMargin)
    consider(Move::LineFeed, forward(lineFeedReturns_ ? 1 : 2, col));
  if (placed && !pastEnd && col == pen.col && row != pen.row) {
    // CUD and CUU stop at a margin they would cross.
    const bool down = row > pen.row;
    const bool crosses = !regionKnown() || (down ? pen.row <= regionBottom_ && row > regionBottom_
                                                 : pen.row >= regionTop_ && row < regionTop_);
    if (!crosses) consider(Move::Vertical, relativeLength(std::abs(row - pen.row)));
    consider(Move::Vpa, 3 + digits(row + 1));
  }
  return best;
}

void Renderer::sendMove(const Pen& pen, Move move, int row, int col, std::string& out) const {
  switch (move.kind) {
    case Move::None: break;
    case Move::Cup:
      out += "\x1b[";
      if (row > 0) appendNumber(out, row + 1);
      if (col > 0) {
        out += ';';
        appendNumber(out, col + 1);
      }
      out += 'H';
      break;
    case Move::CrForward:
      out += '\r';
      if (col > 0) appendRelative(out, col, 'C');
      break;
    case Move::Cha:
      out += "\x1b[";
      if (col > 0) appendNumber(out, col + 1);
      out += 'G';
      break;
    case Move::Forward: appendRelative(out, col - pen.col, 'C'); break;
    case Move::Backspaces: out.append(static_cast<size_t>(pen.col - col), '\b'); break;
    case Move::Cub: appendRelative(out, pen.col - col, 'D'); break;
    case Move::LineFeed:
      out += lineFeedReturns_ ? "\n" : "\r\n";
      if (col > 0) appendRelative(out, col, 'C');
      break;
    case Move::Vertical: appendRelative(out, std::abs(row - pen.row), row > pen.row ? 'B' : 'A'); break;
    case Move::Vpa:
      out += "\x1b[";
      appendNumber(out, row + 1);
      out += 'd';
      break;
  }
}

void Renderer::moveTo(Pen& pen, int row, int col, std::string& out) const {
  sendMove(pen, planMove(pen, row, col), row, col, out);
  pen.row = row;
  pen.col = col;
}

// The cells from c on that are to be drawn, ASCII in the pen's colours,
// follow the pen as their bytes alone; returns the first cell after them.
int Renderer::drawPlainRun(const Cell* want, const Cell* have, int c, int end, Pen& pen, std::string& out) const {
  if (pen.attr < 0 || (pen.attr & Underlined)) return c;
  const uint64_t inPen = bitsOf(Cell{0, static_cast<uint8_t>(pen.attr), 0, 0, 0});
  const uint64_t notChar = ~bitsOf(Cell{0xFF, 0, 0, 0, 0});
  // Room for the longest run first, then one store a byte.
  const size_t at = out.size();
  out.resize(at + static_cast<size_t>(std::max(end - c, 0)));
  char* bytes = out.data() + at;
  const int from = c;
  for (; c < end; ++c) {
    const uint64_t w = bitsAt(want, c);
    const uint8_t ch = want[c].ch;
    if ((w & notChar) != inPen || ch < 0x20 || ch >= 0x7F || !looksUnlike(bitsAt(have, c), w)) break;
    bytes[c - from] = static_cast<char>(ch);
  }
  out.resize(at + static_cast<size_t>(c - from));
  pen.col = c;
  return c;
}

const Renderer::RowFacts& Renderer::factsOf(const Cell* have, int row, const Cell* want) {
  KnownFacts& known = rowFacts_[static_cast<size_t>(row)];
  for (const RowFacts& f : known.facts)
    if (f.have == have) return f;
  RowFacts& f = known.facts[known.next];
  known.next ^= 1;
  f.have = have;
  f.first = firstUnlikeLook(have, want, 0, cols_);
  f.end = f.eraseAt = cols_;
  f.mixed = false;
  if (f.first == cols_) return f;  // nothing to draw
  f.mixed = anyWide(row, have, want);
  if (isFill(have)) {
    // Over a row of blanks the cells of the blank tail all look alike or all
    // unlike; in the first case the cell before the tail is the last unlike.
    const int tail = blankTailOf(row, want);
    if (tail < cols_ && looksUnlike(bitsOf(have[0]), bitsAt(want, cols_ - 1))) f.eraseAt = std::max(tail, f.first);
    else f.end = tail;
    return f;
  }
  // The last cell that looks unlike, from the end back: the first one is
  // where this stops at the latest.
  int c = cols_ - 1;
  while (true) {
    if (c >= 3 && sameFour(have, want, c - 3)) {
      c -= 4;
      continue;
    }
    if (looksUnlike(bitsAt(have, c), bitsAt(want, c))) break;
    --c;
  }
  f.end = c + 1;
  // Within the blank tail, the first cell that looks unlike; no cell before
  // the first unlike one can be.
  const int tail = blankTailOf(row, want);
  if (tail < cols_) f.eraseAt = firstUnlikeLook(have, want, std::max(tail, f.first), cols_);
  return f;
}

// Draws the cells of the row before eraseAt that do not look as wanted, and
// erases from eraseAt on; `have` is what the row shows before. False, with
// the row half drawn, once the bytes pass the limit.
bool Renderer::drawRowCells(const Cell* want, int row, const RowFacts& facts, int eraseAt, Pen& pen,
                            std::string& out, size_t limit) {
  const Cell* have = facts.have;
  const bool mixed = facts.mixed;
  // Wide characters make the row's cells depend on each other.
  if (mixed) cellsToDraw(want, have, eraseAt, dirty_);
  // The next cell to draw: any cell that does not look alike, or in a row
  // with wide characters the next one marked to draw.
  const int end = mixed ? eraseAt : std::min(eraseAt, facts.end);
  auto next = [&](int c) {
    if (!mixed) return firstUnlikeLook(have, want, c, end);
    while (c < end && !dirty_[static_cast<size_t>(c)]) ++c;
    return c;
  };
  // Once the first cell is drawn, the rest of the row's bytes depend only
  // on where the pen then is: another way that comes to the same place
  // takes them as they were.
  bool firstCell = !mixed;
  RowRest* record = nullptr;
  size_t restFrom = 0;
  auto afterFirstCell = [&](int c) {
    firstCell = false;
    if (const RowRest* known = knownRest(row, have, want, eraseAt, c, pen)) {
      out += known->bytes;
      pen = known->penAfter;
      return true;
    }
    record = &newRest(row, have, want, eraseAt, c, pen);
    restFrom = out.size();
    return false;
  };
  for (int c = next(mixed ? 0 : facts.first); c < end; c = next(c + 1)) {
    if (want[c].tail()) continue;  // drawn with its head
    if (pen.row == row && pen.col == c) {
      drawCell(want[c], pen, out);
      pen.col = want[c].wide ? c + 2 : c + 1;
      if (firstCell && afterFirstCell(c)) return out.size() <= limit;
      if (!mixed) c = drawPlainRun(want, have, c + 1, end, pen, out) - 1;
      if (out.size() > limit) return false;
      continue;
    }
    const Move move = planMove(pen, row, c);
    // Printing the unchanged cells up to c again can be shorter than a move.
    bool reprint = false;
    if (!mixed && pen.row == row && pen.col >= 0 && pen.col < c && pen.attr >= 0) {
      size_t again = 0;
      int x = pen.col;
      for (; x < c && again <= static_cast<size_t>(move.length); ++x) {
        Cell printed = want[x];
        printed.attr = static_cast<uint8_t>(pen.attr);
        printed.underline = (pen.attr & Underlined) != 0;
        if (!sameLook(printed, want[x])) break;
        again += glyphLength(want[x]);
      }
      reprint = x == c && again <= static_cast<size_t>(move.length);
    }
    if (reprint) {
      for (int x = pen.col; x < c; ++x) appendGlyph(want[x], out);
    } else {
      sendMove(pen, move, row, c, out);
    }
    pen.row = row;
    pen.col = c;
    drawCell(want[c], pen, out);
    pen.col = want[c].wide ? c + 2 : c + 1;
    if (firstCell && afterFirstCell(c)) return out.size() <= limit;
    if (!mixed) c = drawPlainRun(want, have, c + 1, end, pen, out) - 1;
    if (out.size() > limit) return false;
  }
  if (eraseAt < cols_) {
    moveTo(pen, row, eraseAt, out);
    setAttrForBlank(pen, want[cols_ - 1].attr, out);
    out += "\x1b[K";
  }
  if (record) {
    record->bytes.assign(out, restFrom);
    record->penAfter = pen;
    record->whole = true;
  }
  return out.size() <= limit;
}

const Renderer::RowRest* Renderer::knownRest(int row, const Cell* have, const Cell* want, int eraseAt, int c,
                                             const Pen& pen) const {
  const std::vector<RowRest>& rests = rowRests_[static_cast<size_t>(row)];
  for (size_t i = 0; i < restsUsed_[static_cast<size_t>(row)]; ++i) {
    const RowRest& r = rests[i];
    if (r.whole && r.have == have && r.want == want && r.eraseAt == eraseAt && r.c == c && samePen(r.pen, pen) &&
        r.regionTop == regionTop_ && r.regionBottom == regionBottom_)
      return &r;
  }
  return nullptr;
}

Renderer::RowRest& Renderer::newRest(int row, const Cell* have, const Cell* want, int eraseAt, int c,
                                     const Pen& pen) {
  std::vector<RowRest>& rests = rowRests_[static_cast<size_t>(row)];
  size_t& used = restsUsed_[static_cast<size_t>(row)];
  if (used == rests.size()) rests.emplace_back();
  RowRest& r = rests[used++];
  r.have = have;
  r.want = want;
  r.eraseAt = eraseAt;
  r.c = c;
  r.pen = pen;
  r.regionTop = regionTop_;
  r.regionBottom = regionBottom_;
  r.whole = false;
  r.bytes.clear();
  return r;
}

// The row drawn cell by cell or with its blank tail erased, whichever is
// shorter; false when it already shows what is wanted. The front row then
// holds the wanted cells themselves: they look as the terminal shows them,
// and the next comparison of an unchanged row is a plain one.
bool Renderer::drawRow(const Cell* want, int row, std::string& out) {
  if (knownShown(row, row)) return false;
  const Cell* first = front(row);
  if (rowShows(first, row, want)) return false;
  const RowFacts& facts = factsOf(first, row, want);
  const bool differs = facts.first < cols_;
  if (differs) {
    std::vector<DrawnRow>& drawn = drawnRows_[static_cast<size_t>(row)];
    size_t& used = drawnUsed_[static_cast<size_t>(row)];
    const DrawnRow* known = nullptr;
    for (size_t i = 0; i < used && !known; ++i) {
      const DrawnRow& d = drawn[i];
      if (d.have == first && d.want == want && samePen(d.penBefore, pen_) && d.regionTop == regionTop_ &&
          d.regionBottom == regionBottom_)
        known = &d;
    }
    if (!known) {
      if (used == drawn.size()) drawn.emplace_back();
      DrawnRow& d = drawn[used++];
      d.have = first;
      d.want = want;
      d.penBefore = pen_;
      d.regionTop = regionTop_;
      d.regionBottom = regionBottom_;
      d.bytes.clear();
      drawRowFresh(want, row, facts, d.bytes);
      d.penAfter = pen_;
      known = &d;
    }
    out += known->bytes;
    pen_ = known->penAfter;
  }
  view_[static_cast<size_t>(row)] = want;
  viewStamps_[static_cast<size_t>(row)] = stampAt_[static_cast<size_t>(row)];
  return differs;
}

void Renderer::drawRowFresh(const Cell* want, int row, const RowFacts& facts, std::string& out) {
  // The erased tail first: drawing cell by cell stops once it is longer.
  size_t limit = kNoLimit;
  Pen penErased = pen_;
  rowErased_.clear();
  if (isBlankLook(want[cols_ - 1])) {
    const int eraseAt = facts.eraseAt;
    drawRowCells(want, row, facts, eraseAt, penErased, rowErased_, kNoLimit);
    if (eraseAt == cols_) {  // nothing to erase: cell by cell is the same
      out += rowErased_;
      pen_ = penErased;
      return;
    }
    limit = rowErased_.size();
  }
  Pen pen = pen_;
  rowCells_.clear();
  if (drawRowCells(want, row, facts, cols_, pen, rowCells_, limit)) {
    out += rowCells_;
    pen_ = pen;
  } else {
    out += rowErased_;
    pen_ = penErased;
  }
}

// The whole screen erased in the commonest background, so that only the
// rest is drawn; the scroll region is reset in case a child left one.
void Renderer::redrawAll(const Console& console, std::string& out) {
  std::array<int, 16> count{};
  std::array<int, 16> attrOf{};
  for (int r = 0; r < rows_; ++r) {
    const Cell* row = wantedRow(console, r);
    for (int c = 0; c < cols_; ++c) {
      const Cell cell = row[c];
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
  const Cell* blank = fillRow(attr);
  std::fill(view_.begin(), view_.end(), blank);
  std::fill(viewStamps_.begin(), viewStamps_.end(), 0);
  scrolled_.clear();
  valid_ = true;
}

// Whether the scroll leaves fewer cells to draw than it costs: the cells
// still to draw after it are counted first, those before it only until they
// are enough.
bool Renderer::scrollPays(const Console& console, const ScrollRecord& s, uint8_t fillAttr) const {
  const int n = std::abs(s.n);
  const Cell fill{' ', fillAttr};
  int after = 0;
  for (int r = s.top; r <= s.bottom; ++r) {
    // The row that a scroll brings to r, or the fill.
    const int from = s.n > 0 ? r + n : r - n;
    const Cell* want = wantedRow(console, r);
    if (from < s.top || from > s.bottom) {
      const uint64_t fillBits = bitsOf(fill);
      int c = 0;
      for (; c + 4 <= cols_; c += 4) {
        if (((bitsAt(want, c) ^ fillBits) | (bitsAt(want, c + 1) ^ fillBits) | (bitsAt(want, c + 2) ^ fillBits) |
             (bitsAt(want, c + 3) ^ fillBits)) == 0)
          continue;
        for (int k = c; k < c + 4; ++k) after += !sameLook(fill, want[k]);
      }
      for (; c < cols_; ++c) after += !sameLook(fill, want[c]);
      continue;
    }
    if (knownShown(from, r)) continue;
    const Cell* moved = front(from);
    if (rowShows(moved, r, want)) continue;
    int c = 0;
    after += unlikeCells(moved, want, c, 0, cols_);
  }
  int before = 0;
  for (int r = s.top; r <= s.bottom; ++r) {
    const Cell* want = wantedRow(console, r);
    if (knownShown(r, r)) continue;
    const Cell* now = front(r);
    if (rowShows(now, r, want)) continue;
    // Whether the scroll pays depends only on whether all the counts
    // together pass the bar, so a count an earlier scroll stopped is
    // taken on from where it stopped.
    Counted& counted = beforeCounts_[static_cast<size_t>(r)];
    if (counted.have != now) counted = Counted{now, 0, 0};
    counted.n = unlikeCells(now, want, counted.c, counted.n, after + kScrollCost - before);
    before += counted.n;
    if (after + kScrollCost < before) return true;
  }
  return false;
}

// The cells of a row that do not look alike, n of them before c, counted on
// from c until there are more than enough; four the same byte for byte are
// passed over at once. c is left where the count stopped.
int Renderer::unlikeCells(const Cell* a, const Cell* b, int& c, int n, int enough) const {
  for (; c + 4 <= cols_ && n <= enough; c += 4) {
    if (sameFour(a, b, c)) continue;
    for (int k = c; k < c + 4; ++k) n += looksUnlike(bitsAt(a, k), bitsAt(b, k));
  }
  for (; c < cols_ && n <= enough; ++c) n += looksUnlike(bitsAt(a, c), bitsAt(b, c));
  return n;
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
  const Cell* fill = fillRow(static_cast<uint8_t>(pen_.attr));
  const auto first = view_.begin() + s.top, last = view_.begin() + s.bottom + 1;
  const auto firstStamp = viewStamps_.begin() + s.top, lastStamp = viewStamps_.begin() + s.bottom + 1;
  if (s.n > 0) {
    std::rotate(first, first + n, last);
    std::fill(last - n, last, fill);
    std::rotate(firstStamp, firstStamp + n, lastStamp);
    std::fill(lastStamp - n, lastStamp, 0);
  } else {
    std::rotate(first, last - n, last);
    std::fill(first, first + n, fill);
    std::rotate(firstStamp, lastStamp - n, lastStamp);
    std::fill(firstStamp, firstStamp + n, 0);
  }
  scrolled_.push_back(Scrolled{s.top, s.bottom, s.n});
}

// Scrolls of the whole width are done on the terminal too where that leaves
// fewer cells to draw; a run of scrolls of one rectangle counts as one.
void Renderer::applyScrolls(const Console& console, bool keepPen, std::string& out) {
  const std::vector<ScrollRecord>& all = console.recentScrolls();
  uint64_t done = 0;  // the scrolls looked at so far: one bit each, set when done
  size_t looked = 0;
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
    if (pen.attr >= 0 && !blankFits(pen, s.fill.attr)) penMatters_ = true;
    if (!keepPen || pen.attr < 0) setAttrForBlank(pen, s.fill.attr, sgr);
    const uint8_t fillAttr = static_cast<uint8_t>(pen.attr);
    const bool known = looked < 64;
    std::optional<bool> pays;
    for (const ScrollAnswer& a : scrollAnswers_)
      if (known && a.index == i && a.earlier == done && a.fillAttr == fillAttr) pays = a.pays;
    if (!pays) {
      pays = scrollPays(console, s, fillAttr);
      if (known) scrollAnswers_.push_back(ScrollAnswer{i, done, fillAttr, *pays});
    }
    if (known && *pays) done |= uint64_t{1} << looked;
    ++looked;
    if (!*pays) continue;
    out += sgr;
    pen_ = pen;
    scrollTerminal(s, out);
  }
}

// After the screen is erased every cell that is not blank is sent again, a
// byte at least, after the region reset and the erase: a whole redraw is
// never shorter than that.
bool Renderer::wholeMayPay(const Console& console, size_t best) const {
  size_t least = 7;  // "ESC [ r" and "ESC [ 2 J"
  for (int r = 0; r < rows_; ++r) {
    const Cell* row = wantedRow(console, r);
    for (int c = 0; c < cols_; ++c) least += !isBlankLook(row[c]);
    if (least >= best) return false;
  }
  return true;
}

const Cell* Renderer::wantedRow(const Console& console, int row) const {
  return row < console.rows() ? &console.at(row, 0) : blankRow_.data();
}

// False when the bytes reached the limit and the rows were left half drawn.
bool Renderer::drawRows(const Console& console, bool topDown, size_t limit, std::string& out) {
  for (int i = 0; i < rows_; ++i) {
    const int r = topDown ? i : rows_ - 1 - i;
    if (drawRow(wantedRow(console, r), r, out)) ++rowsDrawn_;
    if (out.size() >= limit) return false;
  }
  return true;
}

// From what the terminal shows now, by one of several ways; the shortest
// is kept, and a way is given up as soon as it is no shorter than the best
// so far. The order of the rows matters because the colours in force at the
// end of one picture are where the next begins.
void Renderer::update(const Console& console, std::string& out) {
  console_ = &console;
  resize(console);
  rowAnswers_.assign(static_cast<size_t>(rows_), RowAnswers{});
  // The wanted rows' stamps, 0 where a shown row's stamp means nothing.
  if (console.identity() != stampsOf_) shownStamps_.assign(shownStamps_.size(), 0);
  stampsOf_ = console.identity();
  stampAt_.assign(static_cast<size_t>(rows_), 0);
  for (int r = 0; r < std::min(rows_, console.rows()); ++r) stampAt_[static_cast<size_t>(r)] = console.rowStamp(r);
  rowFacts_.assign(static_cast<size_t>(rows_), KnownFacts{});
  tailStarts_.assign(static_cast<size_t>(rows_), -1);
  wantWide_.assign(static_cast<size_t>(rows_), -1);
  beforeCounts_.assign(static_cast<size_t>(rows_), Counted{});
  drawnRows_.resize(static_cast<size_t>(rows_));
  drawnUsed_.assign(static_cast<size_t>(rows_), 0);
  rowRests_.resize(static_cast<size_t>(rows_));
  restsUsed_.assign(static_cast<size_t>(rows_), 0);
  std::string& cells = best_;
  cells.clear();
  if (!valid_) {
    beginWay();
    redrawAll(console, cells);
    drawRows(console, true, kNoLimit, cells);
    keepWay(console);
  } else {
    enum : unsigned { kBottomUp = 1, kKeepPen = 2, kWhole = 4 };
    const Pen penBefore = pen_;
    const int topBefore = regionTop_, bottomBefore = regionBottom_;
    Pen bestPen;
    int bestTop = -1, bestBottom = -1;
    bool tried = false;
    // False when the way was given up, longer than the best.
    auto attempt = [&](unsigned way) {
      beginWay();
      if (tried) {
        pen_ = penBefore;
        regionTop_ = topBefore;
        regionBottom_ = bottomBefore;
      }
      const size_t limit = tried ? cells.size() : kNoLimit;
      std::string& s = attempt_;
      s.clear();
      if (way & kWhole) redrawAll(console, s);
      else applyScrolls(console, (way & kKeepPen) != 0, s);
      if (s.size() >= limit || !drawRows(console, (way & kBottomUp) == 0, limit, s)) return false;
      cells.swap(s);
      bestView_.swap(view_);
      bestScrolled_.swap(scrolled_);
      bestPen = pen_;
      bestTop = regionTop_;
      bestBottom = regionBottom_;
      tried = true;
      return true;
    };
    scrollAnswers_.clear();
    // Rows drawn by a way drawn whole; a single row drawn in the other order
    // gives the same bytes.
    auto rowsOf = [&](unsigned way) {
      rowsDrawn_ = 0;
      return attempt(way) ? rowsDrawn_ : rows_;
    };
    penMatters_ = false;
    const int rowsChanged = rowsOf(0);
    if (!cells.empty()) {
      if (rowsChanged > 1) attempt(kBottomUp);
      // Where the pen already showed every scroll's fill, keeping it is the
      // same way again, and no shorter.
      if (penMatters_ && rowsOf(kKeepPen) > 1) attempt(kKeepPen | kBottomUp);
    }
    // Where most of the rows changed, erasing the screen first may be shorter.
    if (cells.size() > kWholeScreenWorthTrying && wholeMayPay(console, cells.size())) attempt(kWhole);
    view_.swap(bestView_);
    scrolled_.swap(bestScrolled_);
    keepWay(console);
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

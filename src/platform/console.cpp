/*
 * Keeps a text screen in memory as a grid of cells and hands it to a sink on present(). The
 * writers of runs turn row and column into a linear index, cut the run at the screen's end, blank
 * wide characters they would split, then store their cells. Rows are found through rowStart_, so a
 * full-width scroll rotates that table instead of copying cells. Scrolls are also recorded for the
 * sink until the next picture goes out. rows_ is the height in use and may be smaller than
 * physRows_, the rows allocated.
 */
#include "platform/console.h"

#include <algorithm>

#include "platform/cp437.h"

namespace kelp {

namespace {

constexpr Cell kBlank{' ', 0x07};
// More scrolls than this between two pictures are left to the cell diff.
constexpr size_t kMaxScrollRecords = 64;

// At least 1, so that dividing by cols_ works and rows_ - 1 is a real row.
int clampDim(int n) { return std::clamp(n, 1, 255); }

}  // namespace

Console::Console(int rows, int cols)
    : physRows_(clampDim(rows)),
      rows_(physRows_),
      cols_(clampDim(cols)),
      grid_(static_cast<size_t>(physRows_) * cols_, kBlank) {
  resetRowStarts();
}

// Row r starts at cell r * cols_ again and the order left by scrolls is forgotten, so the grid
// must already be laid out straight at the new size when this runs.
void Console::resetRowStarts() {
  rowStart_.resize(static_cast<size_t>(physRows_));
  for (size_t r = 0; r < rowStart_.size(); ++r) rowStart_[r] = r * static_cast<size_t>(cols_);
  rowStamp_.resize(static_cast<size_t>(physRows_));
  touchAll();
}

// The row at first becomes the top one: rows 2 to 6 with first 4 end up as 4, 5, 6, 2, 3. Stamps
// travel with their rows.
void Console::rotateRows(int top, int first, int bottom) {
  std::rotate(rowStart_.begin() + top, rowStart_.begin() + first, rowStart_.begin() + bottom + 1);
  std::rotate(rowStamp_.begin() + top, rowStamp_.begin() + first, rowStamp_.begin() + bottom + 1);
}

void Console::adoptTerminal(int rows, int cols) {
  rows = std::clamp(rows, MinRows, 255);
  cols = std::clamp(cols, MinCols, 255);
  if (rows == physRows_ && cols == cols_) return;
  std::vector<Cell> grid(static_cast<size_t>(rows) * cols, kBlank);
  // Read row by row through at(), since scrolling may have left the old rows out of order in
  // grid_. The corner common to both sizes keeps its text.
  for (int r = 0; r < std::min(rows, physRows_); ++r)
    std::copy_n(&at(r, 0), std::min(cols, cols_), grid.begin() + static_cast<std::ptrdiff_t>(r) * cols);
  grid_ = std::move(grid);
  physRows_ = rows;
  cols_ = cols;
  resetRowStarts();
  // The height in use can only shrink here; a taller terminal does not raise it until resize() or
  // setRows() does.
  rows_ = std::min(rows_, physRows_);
  curRow_ = std::min(curRow_, rows_ - 1);
  curCol_ = std::min(curCol_, cols_ - 1);
}

void Console::resize(int rows, int cols) {
  adoptTerminal(rows, cols);
  // Taken from physRows_, not from rows, because adoptTerminal may have clamped the number.
  rows_ = physRows_;
  if (sink_) sink_->sizeTaken();
}

// The sink is asked for n rows first, but it may give another size or none, so success depends on
// whether the grid then has at least n rows. With fewer rows than the grid holds, the rest stay
// allocated below the mode.
bool Console::setRows(int n) {
  if (n < 1) return false;
  if (sink_ && n != physRows_) {
    if (std::optional<TerminalSize> now = sink_->requestSize(n, cols_)) adoptTerminal(now->rows, now->cols);
  }
  if (n > physRows_) return false;
  if (n != rows_) {
    // A mode switch starts from a blank screen, as the video hardware does.
    std::fill(grid_.begin(), grid_.end(), kBlank);
    touchAll();
    rows_ = n;
    curRow_ = std::min(curRow_, rows_ - 1);
  }
  return true;
}

// The index counts cells in screen order, not in grid_ order: on 80 columns row 2, column 5 is
// 165. Rows below the current mode are refused even though they are allocated.
bool Console::startIndex(int row, int col, size_t& index) const {
  if (row < 0 || row >= rows_ || col < 0 || col >= cols_) return false;
  index = static_cast<size_t>(row) * cols_ + col;
  return true;
}

// Needs an index that startIndex accepted; beyond linearEnd() the unsigned subtraction would wrap
// to a huge length.
size_t Console::runLength(size_t index, size_t n) const {
  return std::min(n, linearEnd() - index);
}

// Overwriting either half of a wide character leaves the other half blank.
void Console::unsplit(size_t at, size_t n) {
  if (n == 0) return;
  // Must run before the new cells are stored, while the old marks can still be read. With a head
  // at 10 and its tail at 11, a write at 11 blanks 10, and a write of one cell at 10 blanks 11.
  if (cellAt(at).tail() && at > 0) {  // the screen's first cell has no head before it
    Cell& head = cellAt(at - 1);
    head = Cell{' ', head.attr};
  }
  const size_t last = at + n - 1;
  if (cellAt(last).wide && last + 1 < grid_.size()) {
    Cell& rest = cellAt(last + 1);
    rest = Cell{' ', rest.attr};
  }
}

Cell Console::characterCell(std::u32string_view chars, int width, uint8_t attr) {
  // The '?' is what readChars returns for a character that is held in uc.
  Cell cell{'?', attr, static_cast<uint8_t>(width == 2 ? 1 : 0), 0};
  if (chars.empty()) return Cell{' ', attr};
  if (chars.size() == 1) {
    cell.uc = chars[0];
    return cell;
  }
  const std::u32string key(chars);
  if (auto known = clusterIds_.find(key); known != clusterIds_.end()) {
    cell.uc = known->second;
    return cell;
  }
  // Once the table is full a new sequence is shown by its first character alone, while known ones
  // are still found above.
  if (clusters_.size() >= kMaxClusters) {
    cell.uc = chars[0];
    return cell;
  }
  clusters_.push_back(key);
  cell.uc = Cell::ClusterBit | static_cast<uint32_t>(clusters_.size() - 1);
  // Both tables must grow together: this one finds the slot of a sequence, clusters_ gives
  // cellText the sequence of a slot.
  clusterIds_.emplace(key, cell.uc);
  return cell;
}

void Console::writeCharacter(int row, int col, std::u32string_view chars, int width, uint8_t attr) {
  size_t at = 0;
  if (!startIndex(row, col, at)) return;
  // A wide character is not wrapped or halved: at column 79 of 80 it leaves a blank.
  if (width == 2 && col + 1 >= cols_) {
    unsplit(at, 1);
    cellAt(at) = Cell{' ', attr};
    return;
  }
  const Cell cell = characterCell(chars, width, attr);
  // Counted from the cell, not from width, because empty chars give a narrow blank whatever the
  // width.
  const size_t n = cell.wide ? 2 : 1;
  unsplit(at, n);
  Cell* here = cellPtr(row, col);
  here[0] = cell;
  if (cell.wide) here[1] = Cell{' ', attr, 0, 0, Cell::Tail};
}

void Console::writeCharsAttr(int row, int col, const uint8_t* text, size_t n, uint8_t attr) {
  size_t at = 0;
  if (!text || !startIndex(row, col, at)) return;
  n = runLength(at, n);
  unsplit(at, n);
  // Rows that follow each other on screen may lie apart in grid_, so the run is stored in spans;
  // from is the span's offset in the text.
  forEachSpan(at, n, [&](Cell* cells, size_t from, size_t count) {
    for (size_t i = 0; i < count; ++i) cells[i] = Cell{text[from + i], attr};
  });
}

void Console::writeChars(int row, int col, const uint8_t* text, size_t n) {
  size_t at = 0;
  if (!text || !startIndex(row, col, at)) return;
  n = runLength(at, n);
  unsplit(at, n);
  forEachSpan(at, n, [&](Cell* cells, size_t from, size_t count) {
    for (size_t i = 0; i < count; ++i) cells[i] = Cell{text[from + i], cells[i].attr};
  });
}

void Console::writeCells(int row, int col, const Cell* cells, size_t n) {
  size_t at = 0;
  if (!cells || !startIndex(row, col, at)) return;
  n = runLength(at, n);
  unsplit(at, n);
  // Within the lambda, row is the span's first target cell, not the row number.
  forEachSpan(at, n, [&](Cell* row, size_t from, size_t count) { std::copy_n(cells + from, count, row); });
}

void Console::writeNChar(int row, int col, uint8_t ch, size_t n) {
  size_t at = 0;
  if (!startIndex(row, col, at)) return;
  n = runLength(at, n);
  unsplit(at, n);
  forEachSpan(at, n, [&](Cell* cells, size_t, size_t count) {
    for (size_t i = 0; i < count; ++i) cells[i] = Cell{ch, cells[i].attr};
  });
}

void Console::writeNCell(int row, int col, Cell cell, size_t n) {
  size_t at = 0;
  if (!startIndex(row, col, at)) return;
  n = runLength(at, n);
  unsplit(at, n);
  forEachSpan(at, n, [&](Cell* cells, size_t, size_t count) { std::fill_n(cells, count, cell); });
}

void Console::underline(int row, int col, size_t n) {
  size_t at = 0;
  if (!startIndex(row, col, at)) return;
  // Stops at the end of the row, unlike the writers. The characters stay, so nothing has to be
  // unsplit.
  n = std::min(n, static_cast<size_t>(cols_ - col));
  Cell* cells = cellPtr(row, col);
  for (size_t i = 0; i < n; ++i) cells[i].underline = 1;
}

void Console::readCells(int row, int col, Cell* out, size_t n) const {
  if (!out) return;
  size_t at = 0;
  size_t got = startIndex(row, col, at) ? runLength(at, n) : 0;
  // One row's part at a time: 25 cells from column 70 of 80 are copied as 10 and then 15.
  for (size_t done = 0; done < got;) {
    const size_t c = (at + done) % cols_;
    const size_t count = std::min(got - done, static_cast<size_t>(cols_) - c);
    std::copy_n(&this->at(static_cast<int>((at + done) / cols_), static_cast<int>(c)), count, out + done);
    done += count;
  }
  // Whatever lies past the screen's end reads as blanks.
  std::fill(out + got, out + n, kBlank);
}

void Console::readChars(int row, int col, uint8_t* out, size_t n) const {
  if (!out) return;
  size_t at = 0;
  size_t got = startIndex(row, col, at) ? runLength(at, n) : 0;
  for (size_t i = 0; i < got; ++i)
    out[i] = this->at(static_cast<int>((at + i) / cols_), static_cast<int>((at + i) % cols_)).ch;
  std::fill(out + got, out + n, uint8_t{' '});
}

// Trims the caller's edges in place; false means that nothing of the rectangle is on the screen.
bool Console::clipRect(int& top, int& left, int& bottom, int& right) const {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, rows_ - 1);
  right = std::min(right, cols_ - 1);
  return top <= bottom && left <= right;
}

void Console::copyRowSpan(int from, int to, int left, int right) {
  std::copy(&at(from, left), &at(from, right) + 1, cellPtr(to, left));
  // A wide character cut by the rectangle's edge does not move half.
  Cell* first = cellPtr(to, left);
  if (first->tail()) *first = Cell{' ', first->attr};
  Cell* last = cellPtr(to, right);
  if (last->wide) *last = Cell{' ', last->attr};
  // The copy may also have overwritten one half of a pair in the target row, so a tail just right
  // of the span or a head just left of it is blanked.
  if (right + 1 < cols_) {
    Cell* beyond = cellPtr(to, right + 1);
    if (beyond->tail()) *beyond = Cell{' ', beyond->attr};
  }
  if (left > 0) {
    Cell* before = cellPtr(to, left - 1);
    if (before->wide) *before = Cell{' ', before->attr};
  }
}

void Console::fillRowSpan(int row, int left, int right, Cell fill) {
  unsplit(static_cast<size_t>(row) * cols_ + left, static_cast<size_t>(right - left + 1));
  std::fill(cellPtr(row, left), cellPtr(row, right) + 1, fill);
}

void Console::scrollUp(int top, int left, int bottom, int right, int n, Cell fill) {
  if (!clipRect(top, left, bottom, right)) return;
  const int height = bottom - top + 1;
  // A count of 0 or less, or more than the height, clears the whole rectangle.
  if (n <= 0 || n > height) n = height;
  if (left == 0 && right == cols_ - 1) {
    // Read before the rotation, which puts other rows here. Scrolling rows 0 to 9 up by 3 notes
    // the edges of 7 to 9, then old rows 0 to 2 land there and take the fill.
    const RowEdges uncovered = edgesOf(bottom - n + 1, bottom);
    rotateRows(top, top + n, bottom);
    for (int r = top; r + n <= bottom; ++r) trimMovedRow(r);
    fillUncovered(bottom - n + 1, uncovered, fill);
  } else {
    for (int r = top; r + n <= bottom; ++r) copyRowSpan(r + n, r, left, right);
    for (int r = bottom - n + 1; r <= bottom; ++r) fillRowSpan(r, left, right, fill);
  }
  noteScroll(top, left, bottom, right, n, fill);
}

void Console::scrollDown(int top, int left, int bottom, int right, int n, Cell fill) {
  if (!clipRect(top, left, bottom, right)) return;
  const int height = bottom - top + 1;
  if (n <= 0 || n > height) n = height;
  if (left == 0 && right == cols_ - 1) {
    const RowEdges uncovered = edgesOf(top, top + n - 1);
    rotateRows(top, bottom + 1 - n, bottom);
    for (int r = top + n; r <= bottom; ++r) trimMovedRow(r);
    fillUncovered(top, uncovered, fill);
  } else {
    // Bottom up, the reverse of scrollUp, so that each source row is read before a copy lands on
    // it.
    for (int r = bottom; r - n >= top; --r) copyRowSpan(r - n, r, left, right);
    for (int r = top; r < top + n; ++r) fillRowSpan(r, left, right, fill);
  }
  noteScroll(top, left, bottom, right, -n, fill);
}

Console::RowEdges Console::edgesOf(int first, int last) const {
  RowEdges edges;
  edges.count = last - first + 1;
  for (int r = first; r <= last; ++r) {
    edges.startsWithTail[static_cast<size_t>(r - first)] = at(r, 0).tail();
    edges.endsWide[static_cast<size_t>(r - first)] = at(r, cols_ - 1).wide != 0;
  }
  return edges;
}

// A whole row moved: a wide character's half at either end, whose other
// half stayed behind, is a blank.
// A row left as it was keeps its stamp.
void Console::trimMovedRow(int row) {
  if (at(row, 0).tail()) {
    Cell* first = cellPtr(row, 0);
    *first = Cell{' ', first->attr};
  }
  if (at(row, cols_ - 1).wide) {
    Cell* last = cellPtr(row, cols_ - 1);
    *last = Cell{' ', last->attr};
  }
}

// The rows from first on take the fill, top down, each as filling it in
// place would leave them: a row that began with a tail blanks the head
// before it, and one that ended with a head blanks the tail after it
// (unless that row is filled too). `edges` tells what the rows held.
void Console::fillUncovered(int first, const RowEdges& edges, Cell fill) {
  bool headGone = false;  // the row's first cell was blanked from above
  for (int i = 0; i < edges.count; ++i) {
    const int r = first + i;
    // With headGone set, the head belonging to this tail was in the row just filled, and blanking
    // it now would put a hole in that fill.
    if (edges.startsWithTail[static_cast<size_t>(i)] && !headGone && r > 0) {
      Cell& head = *cellPtr(r - 1, cols_ - 1);
      head = Cell{' ', head.attr};
    }
    // In a row of one cell a blanked first cell is its last too.
    const bool endsWide = edges.endsWide[static_cast<size_t>(i)] && !(headGone && cols_ == 1);
    headGone = false;
    // If the next row is filled too, it only needs to know that its first cell was blanked;
    // otherwise its orphaned tail is blanked here.
    if (endsWide && r + 1 < physRows_) {
      if (i + 1 < edges.count) {
        headGone = true;
      } else {
        Cell& rest = *cellPtr(r + 1, 0);
        rest = Cell{' ', rest.attr};
      }
    }
    std::fill_n(cellPtr(r, 0), cols_, fill);
  }
}

void Console::noteScroll(int top, int left, int bottom, int right, int n, Cell fill) {
  // The serial goes on counting when the list is full, so it also covers scrolls that have no
  // record.
  ++scrollSerial_;
  if (scrolls_.size() < kMaxScrollRecords)
    scrolls_.push_back(ScrollRecord{scrollSerial_, top, left, bottom, right, n, fill});
}

// While held, the records are kept for the next picture; they are cleared only after the sink has
// had them.
void Console::present() {
  if (held_) return;
  if (sink_) sink_->present(*this);
  scrolls_.clear();
}

void Console::setCursor(int row, int col) {
  // A position off the screen is refused, as the video service does.
  if (row < 0 || row >= rows_ || col < 0 || col >= cols_) return;
  curRow_ = row;
  curCol_ = col;
}

void Console::lineFeed() {
  if (curRow_ + 1 < rows_) {
    ++curRow_;
  } else {
    // The cursor stays on the last row and the text moves up; the new row takes attribute 07, not
    // the colours around it.
    scrollUp(0, 0, rows_ - 1, cols_ - 1, 1, kBlank);
  }
}

void Console::teletypeByte(uint8_t b) {
  switch (b) {
    case '\r':
      curCol_ = 0;
      return;
    case '\n':
      lineFeed();
      return;
    case '\b':
      if (curCol_ > 0) --curCol_;
      return;
    case '\a':
      return;
    case '\t':
      // Moves to the next multiple of 8 and writes nothing: 7 goes to 8, 8 to 16. On 80 columns 75
      // gives 80, which wraps below.
      curCol_ = (curCol_ / 8 + 1) * 8;
      break;
    default: {
      const size_t at = static_cast<size_t>(curRow_) * cols_ + curCol_;
      unsplit(at, 1);
      Cell& cell = cellAt(at);
      cell = Cell{b, cell.attr};
      ++curCol_;
      break;
    }
  }
  // The wrap comes at once, so a character in the last cell of the bottom row already scrolls the
  // screen.
  if (curCol_ >= cols_) {
    curCol_ = 0;
    lineFeed();
  }
}

void Console::teletype(std::string_view bytes) {
  if (sink_) sink_->passthrough(bytes);
  // The cursor may lie below a mode that shrank; bring it back on screen.
  curRow_ = std::clamp(curRow_, 0, rows_ - 1);
  curCol_ = std::clamp(curCol_, 0, cols_ - 1);
  for (char c : bytes) teletypeByte(static_cast<uint8_t>(c));
}

std::string Console::rowText(int row) const {
  std::string out;
  // Checked against physRows_, so rows below a shorter mode can be read as well.
  if (row < 0 || row >= physRows_) return out;
  for (int c = 0; c < cols_; ++c) {
    const Cell& cell = at(row, c);
    if (cell.classic()) out += cp437Glyph(cell.ch);
    else out += cellText(cell);
  }
  return out;
}

std::string Console::cellText(const Cell& cell) const {
  if (cell.classic()) return std::string(cp437Glyph(cell.ch));
  std::string out;
  // The head before it already gives the whole character.
  if (cell.tail()) return out;
  if (cell.uc & Cell::ClusterBit) {
    const size_t k = cell.uc & ~Cell::ClusterBit;
    if (k < clusters_.size())
      for (char32_t cp : clusters_[k]) appendUtf8(out, cp);
    return out;
  }
  appendUtf8(out, cell.uc);
  return out;
}

std::string Console::rowAttrs(int row) const {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  if (row < 0 || row >= physRows_) return out;
  out.reserve(static_cast<size_t>(cols_) * 2);
  for (int c = 0; c < cols_; ++c) {
    const uint8_t a = at(row, c).attr;
    // High half first, two digits a cell, so column c starts at character 2 * c.
    out += kHex[a >> 4];
    out += kHex[a & 0x0F];
  }
  return out;
}

}  // namespace kelp

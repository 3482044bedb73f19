// The character-cell console: a grid of {character, attribute} cells with a
// cursor, as the program draws on it. The grid is the model; a terminal sink
// (host) shows it, tests read it back directly.
#pragma once
#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kelp {

// A cell holds a code-page byte (the classic cell, uc 0), or a character of
// UTF-8 text: a code point, or a cluster (a base and its combining marks)
// kept by the console. A wide character owns two cells: its own, marked wide,
// and the tail after it. Underline is drawn apart from the colours of attr.
struct Cell {
  uint8_t ch = ' ';     // the byte; for a character, a stand-in for readChars
  uint8_t attr = 0x07;
  uint8_t wide = 0;     // 1: the character takes this cell and the next
  uint8_t underline = 0;  // 1: underlined (no padding: the cell's bytes compare as its fields)
  uint32_t uc = 0;      // 0, a code point, ClusterBit | index, or Tail
  static constexpr uint32_t Tail = 0xFFFFFFFFu;
  static constexpr uint32_t ClusterBit = 0x40000000u;
  bool classic() const { return uc == 0; }
  bool tail() const { return uc == Tail; }
  bool operator==(const Cell&) const = default;
};

struct CursorShape {
  uint8_t start = 6;  // first scan line
  uint8_t end = 7;    // last scan line
  bool operator==(const CursorShape&) const = default;
};

// A terminal's size in character cells.
struct TerminalSize {
  int rows = 25;
  int cols = 80;
  bool operator==(const TerminalSize&) const = default;
};

// How the program leaves the screen at its end; the host terminal turns each
// into what the real terminal shows afterwards.
enum class ExitStyle { Keep, Clear, Restore, Abrupt };

class Console;

// One scroll of a rectangle (inclusive bounds) as the console did it, kept so
// that a sink can scroll the terminal the same way instead of redrawing.
struct ScrollRecord {
  uint64_t serial = 0;  // counts every scroll of the console from 1
  int top = 0, left = 0, bottom = 0, right = 0;
  int n = 0;            // rows moved up (> 0) or down (< 0); the height: cleared
  Cell fill;
};

// Where a console shows itself. The host terminal implements it; tests run
// without one.
class TerminalSink {
 public:
  virtual ~TerminalSink() = default;
  // Show the grid: called whenever the main thread is about to block.
  virtual void present(const Console& console) = 0;
  // Text written at the cursor while the terminal does not show the grid
  // goes straight to the terminal: before the take-over (the "/?" text,
  // start-up errors), and after a child until the next present (a prompt
  // below the child's output). Returns true when the sink took the bytes
  // that way.
  virtual bool passthrough(std::string_view bytes) = 0;
  // The screen after the program: the terminal is given back.
  virtual void finish(const Console& console, ExitStyle style) = 0;
  // A child program is about to run / has ended: hand the terminal over and
  // take it back (the next present() redraws everything).
  virtual void suspend(const Console& console) = 0;
  virtual void resume() = 0;
  // The bright-background option changes how bit 7 of an attribute is shown.
  virtual void setBrightBackground(bool on) = 0;
  // Ask the terminal for rows x cols and read back the size it has then;
  // nothing when it cannot be asked. Many terminals ignore the request.
  virtual std::optional<TerminalSize> requestSize(int /*rows*/, int /*cols*/) { return std::nullopt; }
  // The user stops the program from outside: the terminal is given back as
  // at an exit. Continued, it is taken again and everything drawn again.
  virtual void stop(const Console& console) { suspend(console); }
  virtual void cont() { resume(); }
  // The terminal took a new size (perhaps the same one again): what it
  // shows, and its scroll region, are no longer known.
  virtual void sizeTaken() {}
};

// A number no other console has had: a copy of a console takes a new one,
// so that the stamps of its rows are never taken for the original's.
class ConsoleIdentity {
 public:
  ConsoleIdentity() : value_(next()) {}
  ConsoleIdentity(const ConsoleIdentity&) : value_(next()) {}
  ConsoleIdentity& operator=(const ConsoleIdentity&) {
    value_ = next();
    return *this;
  }
  uint64_t value() const { return value_; }

 private:
  static uint64_t next() {
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
  }
  uint64_t value_;
};

class Console {
 public:
  Console(int rows, int cols);

  // The mode in force: rows used from the top of the grid, and columns.
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  int physicalRows() const { return physRows_; }
  // Setting a mode of n rows asks the terminal for n rows first, then reads
  // its size back; it succeeds when the terminal has at least n rows, which
  // are then used from the top.
  bool setRows(int n);
  // The terminal took a new size: the screen becomes all of it (within
  // MinRows x MinCols and 255 x 255), keeping the cells that still fit.
  void resize(int rows, int cols);
  // What a window's status, text and prompt rows and its prompt need.
  static constexpr int MinRows = 3;
  static constexpr int MinCols = 10;

  // Output operations; rows and columns count from 0. Runs that pass the
  // right edge go on at the next row and stop at the end of the screen.
  void writeCharsAttr(int row, int col, const uint8_t* text, size_t n, uint8_t attr);
  void writeCharsAttr(int row, int col, std::string_view text, uint8_t attr) {
    writeCharsAttr(row, col, reinterpret_cast<const uint8_t*>(text.data()), text.size(), attr);
  }
  void writeChars(int row, int col, const uint8_t* text, size_t n);  // attributes kept
  void writeCells(int row, int col, const Cell* cells, size_t n);
  void writeNChar(int row, int col, uint8_t ch, size_t n);   // attributes kept
  void writeNCell(int row, int col, Cell cell, size_t n);
  // One character of UTF-8 text, its base and combining marks, of width 1
  // or 2; a wide character that does not fit before the row's end shows as
  // a blank. Marks beyond the console's store of clusters are dropped.
  void writeCharacter(int row, int col, std::u32string_view chars, int width, uint8_t attr);
  // The cell a character makes (a wide one's head), as writeCharacter would.
  Cell characterCell(std::u32string_view chars, int width, uint8_t attr);
  // The n cells from (row, col) on, as written, underlined (up to the row's end).
  void underline(int row, int col, size_t n);
  void readCells(int row, int col, Cell* out, size_t n) const;
  void readChars(int row, int col, uint8_t* out, size_t n) const;
  // Scroll the rectangle [top..bottom] x [left..right] (inclusive) by n rows,
  // filling uncovered rows with fill; n of 0 or at least the height clears it.
  void scrollUp(int top, int left, int bottom, int right, int n, Cell fill);
  void scrollDown(int top, int left, int bottom, int right, int n, Cell fill);

  void setCursor(int row, int col);
  int cursorRow() const { return curRow_; }
  int cursorCol() const { return curCol_; }
  void setCursorShape(CursorShape shape) { shape_ = shape; }
  CursorShape cursorShape() const { return shape_; }

  // Teletype output at the cursor (standard output while it is the console):
  // CR, LF, BS and wrapping move the cursor; LF below the last row scrolls the
  // screen up. Written cells keep their attributes.
  void teletype(std::string_view bytes);

  // Each row's cells lie together (a row of cols() cells from &at(row, 0)).
  const Cell& at(int row, int col) const { return grid_[rowStart_[static_cast<size_t>(row)] + col]; }
  // What a row holds, as a stamp: a row keeps its stamp while its cells stay
  // as they are (a scroll of the whole width moves it with the row) and takes
  // a new one whenever anything writes to it. Within one console (one
  // identity) a stamp is never given twice, so two rows, or one row at two
  // times, with the same stamp hold the same cells.
  uint64_t rowStamp(int row) const { return rowStamp_[static_cast<size_t>(row)]; }
  uint64_t identity() const { return identity_.value(); }
  // One row's characters as UTF-8: code-page glyphs for classic cells, the
  // characters themselves for the others (a wide one once).
  std::string rowText(int row) const;
  // What the terminal is sent for a cell: its UTF-8 text (nothing for a tail).
  std::string cellText(const Cell& cell) const;
  // One row's attributes as hex pairs.
  std::string rowAttrs(int row) const;

  void setSink(TerminalSink* sink) { sink_ = sink; }
  TerminalSink* sink() const { return sink_; }
  // Shows the grid; the scrolls done so far are then forgotten.
  void present();
  // The scrolls since the last present(), oldest first. A long run of them
  // between two pictures keeps only the first ones.
  const std::vector<ScrollRecord>& recentScrolls() const { return scrolls_; }
  // While held, present() shows nothing: what a child left on the terminal
  // stays there (with a prompt below it) until the program draws again.
  void holdPicture(bool on) { held_ = on; }

 private:
  // Cells are written only through here: the row takes a new stamp.
  Cell* cellPtr(int row, int col) {
    touch(row);
    return &grid_[rowStart_[static_cast<size_t>(row)] + col];
  }
  void touch(int row) { rowStamp_[static_cast<size_t>(row)] = ++lastStamp_; }
  void touchAll() {
    for (uint64_t& stamp : rowStamp_) stamp = ++lastStamp_;
  }
  // The cell of a place in reading order (row * cols + col).
  Cell& cellAt(size_t index) { return *cellPtr(static_cast<int>(index / cols_), static_cast<int>(index % cols_)); }
  size_t linearEnd() const { return static_cast<size_t>(rows_) * cols_; }
  // Calls f(cells, offset, count) for each row's piece of the run of n
  // cells from index on, in order; offset counts from the run's start.
  template <class F>
  void forEachSpan(size_t index, size_t n, F f) {
    for (size_t done = 0; done < n;) {
      const size_t col = (index + done) % cols_;
      const size_t count = std::min(n - done, static_cast<size_t>(cols_) - col);
      f(&cellAt(index + done), done, count);
      done += count;
    }
  }
  // The rows [top, bottom] turned so that the one at first comes to top;
  // their cells do not move.
  void rotateRows(int top, int first, int bottom);
  void resetRowStarts();
  // Index of (row, col) when it lies on the screen of the mode in force.
  bool startIndex(int row, int col, size_t& index) const;
  // How much of a run of n cells from index fits before the screen's end.
  size_t runLength(size_t index, size_t n) const;
  bool clipRect(int& top, int& left, int& bottom, int& right) const;
  void copyRowSpan(int from, int to, int left, int right);
  // Whether each of some rows begins with the tail and ends with the head
  // of a wide character.
  struct RowEdges {
    int count = 0;
    std::array<bool, 256> startsWithTail{}, endsWide{};
  };
  RowEdges edgesOf(int first, int last) const;
  void trimMovedRow(int row);
  void fillUncovered(int first, const RowEdges& edges, Cell fill);
  void fillRowSpan(int row, int left, int right, Cell fill);
  void lineFeed();
  void teletypeByte(uint8_t b);
  // A write of the cells [at, at + n) leaves no half of a wide character.
  void unsplit(size_t at, size_t n);
  void noteScroll(int top, int left, int bottom, int right, int n, Cell fill);
  // The terminal is rows x cols now; the mode keeps its rows when they fit.
  void adoptTerminal(int rows, int cols);

  int physRows_, rows_, cols_;
  std::vector<Cell> grid_;
  // Where each row's cells start in grid_: a scroll of the whole width
  // turns this table instead of copying cells.
  std::vector<size_t> rowStart_;
  std::vector<uint64_t> rowStamp_;  // each row's stamp, moving with it
  uint64_t lastStamp_ = 0;
  ConsoleIdentity identity_;
  int curRow_ = 0, curCol_ = 0;
  CursorShape shape_;
  TerminalSink* sink_ = nullptr;
  std::vector<ScrollRecord> scrolls_;
  uint64_t scrollSerial_ = 0;
  bool held_ = false;
  // The clusters cells refer to, kept for the console's life.
  std::vector<std::u32string> clusters_;
  std::unordered_map<std::u32string, uint32_t> clusterIds_;
  static constexpr size_t kMaxClusters = 4096;
};

}  // namespace kelp

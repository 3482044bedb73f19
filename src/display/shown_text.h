// Names and typed text as the screen shows them. In classic text a name is
// code-page bytes, one column each; in UTF-8 text it is the host's own
// characters, of the columns the viewer gives them, and "/" separates a
// path's directories. Lines laid out by columns (the status line, the
// menu's cells, the prompts that hold a name) are built as ColumnText.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace kelp {

// A line a column at a time: each column a code-page byte, or a character
// of UTF-8 text (with its marks); a wide character's second column is its
// tail. Writing over half of a wide character leaves a blank in the other.
class ColumnText {
 public:
  ColumnText() = default;
  explicit ColumnText(size_t n, uint8_t fill = ' ') : cols_(n, Column{fill, {}, 1}) {}
  // One column a code-page byte.
  static ColumnText bytes(std::string_view cp437);
  // UTF-8 text as the viewer shows it: a well-formed character as itself,
  // any other byte its glyph; a mark with nothing to join takes no column.
  static ColumnText utf8(std::string_view text);

  size_t size() const { return cols_.size(); }
  bool empty() const { return cols_.empty(); }
  // The code-page byte of column i (0 for a character).
  uint8_t byteAt(size_t i) const { return cols_[i].chars.empty() ? cols_[i].glyph : 0; }
  bool isCharacter(size_t i) const { return !cols_[i].chars.empty() || cols_[i].width != 1; }
  // The first column at or after from that holds the byte b; npos if none.
  size_t find(uint8_t b, size_t from = 0) const;

  // Columns [from, from + n) (a wide character cut at either end becomes a
  // blank).
  ColumnText sub(size_t from, size_t n = std::string::npos) const;
  // Text laid over the columns from pos on, cut at the end of the line.
  void put(size_t pos, const ColumnText& t);
  void put(size_t pos, std::string_view cp437) { put(pos, bytes(cp437)); }
  void setByte(size_t pos, uint8_t b) { put(pos, ColumnText(1, b)); }
  void resize(size_t n, uint8_t fill = ' ');
  ColumnText& operator+=(const ColumnText& t);
  // Cut to n columns, "~" in the last one marking a cut.
  ColumnText cutWithTilde(size_t n) const;

  // The code-page bytes (what classic text shows); a character shows as "?".
  std::string toBytes() const;
  // What the columns show, as UTF-8 (glyphs for code-page bytes).
  std::string toUtf8() const;
  // Written from (row, col), counting from 0, cut at the screen's edge.
  void write(Console& con, int row, int col, uint8_t attr) const;

 private:
  struct Column {
    uint8_t glyph = ' ';
    std::u32string chars;  // empty: the glyph of a code-page byte
    uint8_t width = 1;     // 2: a wide character's head, 0: its tail
  };
  void blankColumn(size_t i) { cols_[i] = Column{}; }
  std::vector<Column> cols_;
};

// The first n characters of UTF-8 text (a byte that is not part of a
// well-formed character counts as one).
std::string_view firstCharacters(std::string_view text, size_t n);

// A host name as the screen shows it: in classic text its code-page
// letters ("?" for others); in UTF-8 text the name itself, a control
// character as "?", unless it is not valid UTF-8, which keeps the
// code-page form.
ColumnText shownNameText(std::string_view hostName, bool utf8);
// A program path ("C:\tmp\notes\a.txt") as the screen shows it: in classic
// text as it is, its letters in code-page form; in UTF-8 text without the
// drive, with "/" separators, each directory's name as above.
ColumnText shownPathText(std::string_view path, bool utf8);

}  // namespace kelp

/*
 * Builds a line of screen columns from code-page bytes or UTF-8 text, lets callers cut, overlay
 * and join such lines, and writes them to the console. An index is a screen column, so a wide
 * character takes two entries, a head of width 2 and a tail of width 0. Edits that can split such
 * a pair call mendHalves() on the columns beside the cut. The name and path functions choose
 * between the two sources and yield finished columns.
 */
#include "display/shown_text.h"

#include <algorithm>

#include "file/utf8_text.h"
#include "platform/cp437.h"
#include "platform/utf8.h"

namespace kelp {

ColumnText ColumnText::bytes(std::string_view cp437) {
  ColumnText t;
  t.cols_.reserve(cp437.size());
  for (char c : cp437) t.cols_.push_back(Column{static_cast<uint8_t>(c), {}, 1});
  return t;
}

ColumnText ColumnText::utf8(std::string_view text) {
  ColumnText t;
  t.cols_.reserve(text.size());
  forEachPiece(reinterpret_cast<const uint8_t*>(text.data()), text.size(), [&t](const ShownPiece& p) {
    if (p.width == 0) return true;
    // An ASCII character is kept as a plain byte column, so find() can match it and toBytes() does
    // not turn it into "?".
    if (p.chars.empty() || (p.chars.size() == 1 && p.chars[0] < 0x80)) {
      t.cols_.push_back(Column{p.glyph, {}, 1});
      return true;
    }
    t.cols_.push_back(Column{'?', p.chars, static_cast<uint8_t>(p.width)});
    if (p.width == 2) t.cols_.push_back(Column{' ', {}, 0});
    return true;
  });
  return t;
}

// Only plain byte columns match. The width test matters for a tail, whose glyph is a space and
// would otherwise answer a search for one.
size_t ColumnText::find(uint8_t b, size_t from) const {
  for (size_t i = from; i < cols_.size(); ++i)
    if (cols_[i].width == 1 && cols_[i].chars.empty() && cols_[i].glyph == b) return i;
  return std::string::npos;
}

namespace {

// The width-2 head and width-0 tail of a wide character belong together:
// wherever one is left without the other, it becomes a blank.
template <class Columns, class Blank>
void mendHalves(Columns& cols, size_t from, size_t to, Blank blank) {
  // Callers may pass an end one past the line, as put() does when the text reaches its last
  // column.
  to = std::min(to, cols.size());
  for (size_t k = from; k < to; ++k) {
    if (cols[k].width == 2 && (k + 1 >= cols.size() || cols[k + 1].width != 0)) blank(k);
    else if (cols[k].width == 0 && (k == 0 || cols[k - 1].width != 2)) blank(k);
  }
}

}  // namespace

ColumnText ColumnText::sub(size_t from, size_t n) const {
  ColumnText t;
  if (from >= cols_.size()) return t;
  // Limiting n by what is left, rather than testing from + n, keeps the default npos from
  // overflowing.
  n = std::min(n, cols_.size() - from);
  t.cols_.assign(cols_.begin() + static_cast<std::ptrdiff_t>(from),
                 cols_.begin() + static_cast<std::ptrdiff_t>(from + n));
  // Only the two ends can be cut: the first column may be a tail without its head, the last a head
  // without its tail. For n of 0 the second call is skipped, since n - 1 would wrap.
  mendHalves(t.cols_, 0, 1, [&t](size_t k) { t.blankColumn(k); });
  if (n > 0) mendHalves(t.cols_, n - 1, n, [&t](size_t k) { t.blankColumn(k); });
  return t;
}

void ColumnText::put(size_t pos, const ColumnText& t) {
  if (pos >= cols_.size()) return;
  const size_t n = std::min(t.size(), cols_.size() - pos);
  std::copy_n(t.cols_.begin(), n, cols_.begin() + static_cast<std::ptrdiff_t>(pos));
  const auto blank = [this](size_t k) { blankColumn(k); };
  // Both seams are checked on either side, as old and new text can each lose a half. With a wide
  // character in columns 4 and 5, one byte put at 5 turns column 4 into a blank.
  mendHalves(cols_, pos > 0 ? pos - 1 : 0, pos + 1, blank);
  mendHalves(cols_, pos + n > 0 ? pos + n - 1 : 0, pos + n + 1, blank);
}

void ColumnText::resize(size_t n, uint8_t fill) {
  cols_.resize(n, Column{fill, {}, 1});
  // Shrinking can leave a head in the last column with its tail gone.
  if (n > 0) mendHalves(cols_, n - 1, n, [this](size_t k) { blankColumn(k); });
}

ColumnText& ColumnText::operator+=(const ColumnText& t) {
  cols_.insert(cols_.end(), t.cols_.begin(), t.cols_.end());
  return *this;
}

ColumnText ColumnText::cutWithTilde(size_t n) const {
  if (cols_.size() <= n) return *this;
  if (n == 0) return {};
  // One column is given up for the mark: 12 columns cut to 8 keep 7 and end in "~". A wide
  // character across the cut leaves a blank before it.
  ColumnText out = sub(0, n - 1);
  out += bytes("~");
  return out;
}

std::string ColumnText::toBytes() const {
  std::string out;
  out.reserve(cols_.size());
  for (const Column& c : cols_) out += static_cast<char>(c.chars.empty() && c.width == 1 ? c.glyph : '?');
  return out;
}

std::string ColumnText::toUtf8() const {
  std::string out;
  for (const Column& c : cols_) {
    if (c.width == 0) continue;
    if (c.chars.empty()) {
      out += cp437Glyph(c.glyph);
      continue;
    }
    for (char32_t cp : c.chars) appendUtf8(out, cp);
  }
  return out;
}

void ColumnText::write(Console& con, int row, int col, uint8_t attr) const {
  if (row < 0 || row >= con.rows() || col < 0) return;
  const size_t room = col < con.cols() ? static_cast<size_t>(con.cols() - col) : 0;
  const size_t n = std::min(cols_.size(), room);
  // Neighbouring plain columns are gathered and go out in one call; 300 of them are written as 256
  // and then 44.
  uint8_t run[256];  // code-page bytes written together
  size_t runAt = 0, runLength = 0;
  const auto flush = [&] {
    if (runLength > 0) con.writeCharsAttr(row, col + static_cast<int>(runAt), run, runLength, attr);
    runLength = 0;
  };
  for (size_t i = 0; i < n; ++i) {
    const Column& c = cols_[i];
    if (c.chars.empty() && c.width == 1) {
      if (runLength == sizeof run) flush();
      if (runLength == 0) runAt = i;
      run[runLength++] = c.glyph;
      continue;
    }
    // The run stores only its starting column, so it must end before a character breaks the
    // sequence.
    flush();
    if (c.width != 0) con.writeCharacter(row, col + static_cast<int>(i), c.chars, c.width, attr);
  }
  flush();
}

namespace {

// Whether every byte of the name is ASCII or part of a well-formed UTF-8
// character.
bool validUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  for (size_t i = 0; i < s.size();) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    const Utf8Sequence seq = utf8SequenceAt(p + i, s.size() - i);
    if (seq.length == 0) return false;
    i += seq.length;
  }
  return true;
}

// One name (no separators) of UTF-8 text.
ColumnText utf8Name(std::string_view name) {
  // One malformed byte sends the whole name to the code-page form, but in a path the other
  // directories keep their own characters.
  if (!validUtf8(name)) return ColumnText::bytes(shownName(name));
  std::string shown;
  shown.reserve(name.size());
  const auto* p = reinterpret_cast<const uint8_t*>(name.data());
  for (size_t i = 0; i < name.size();) {
    if (p[i] < 0x80) {
      shown += p[i] < 0x20 || p[i] == 0x7F ? '?' : static_cast<char>(p[i]);
      ++i;
      continue;
    }
    // A character the terminal does not print (a C1 control, a format
    // character) is a "?", as a control byte is.
    const TextChar c = decodeChar(p + i, name.size() - i);
    // The length comes from the sequence itself, because decodeChar() gives 0 for a character that
    // is not printed and the loop would then never advance.
    const size_t length = utf8SequenceAt(p + i, name.size() - i).length;
    if (c.length == 0)
      shown += '?';
    else
      shown.append(name.substr(i, length));
    i += length;
  }
  return ColumnText::utf8(shown);
}

}  // namespace

std::string_view firstCharacters(std::string_view text, size_t n) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  size_t i = 0;
  for (size_t count = 0; i < text.size() && count < n; ++count) {
    const size_t length = p[i] < 0x80 ? 1 : utf8SequenceAt(p + i, text.size() - i).length;
    // A malformed byte still advances by one, so the loop ends. A two-byte character followed by
    // "ab", with n of 2, returns three bytes.
    i += length ? length : 1;
  }
  return text.substr(0, i);
}

ColumnText shownNameText(std::string_view hostName, bool utf8) {
  if (!utf8) return ColumnText::bytes(shownName(hostName));
  return utf8Name(hostName);
}

ColumnText shownPathText(std::string_view path, bool utf8) {
  if (!utf8) return ColumnText::bytes(shownName(path));
  if (path.size() >= 2 && path[1] == ':' && (path[0] == 'C' || path[0] == 'c')) path.remove_prefix(2);
  ColumnText out;
  // The bound includes path.size(), so the piece after a trailing separator is handled too, as an
  // empty name. For "a\b" the pieces end at 1 and 3, and i becomes 4, which stops the loop.
  for (size_t i = 0; i <= path.size();) {
    const size_t sep = std::min(path.find_first_of("\\/", i), path.size());
    out += utf8Name(path.substr(i, sep - i));
    if (sep < path.size()) out += ColumnText::bytes("/");
    i = sep + 1;
  }
  return out;
}

}  // namespace kelp

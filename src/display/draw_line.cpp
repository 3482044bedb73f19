#include "display/draw_line.h"

#include <algorithm>

#include "file/utf8_text.h"

namespace kelp {

namespace {

// The style of each byte of a line's text in turn, from its runs: bytes
// are asked for in order.
class TextStyles {
 public:
  TextStyles(std::span<const StyleRun> runs, const OptionBlock& o)
      : runs_(runs), text_(o.textColour()), bright_(o.display(OptionBlock::BrightBackground)) {}

  // plain: the attribute of text without a style of its own.
  ShownStyle at(size_t byte, uint8_t plain) {
    if (runs_.empty()) return ShownStyle{plain, false};
    while (next_ < runs_.size() && runs_[next_].at <= byte) {
      look_ = showStyle(runs_[next_].style, text_, bright_);
      ++next_;
    }
    return next_ == 0 ? ShownStyle{plain, false} : look_;
  }

 private:
  std::span<const StyleRun> runs_;
  uint8_t text_;
  bool bright_;
  size_t next_ = 0;
  ShownStyle look_;
};

}  // namespace

}  // namespace kelp

namespace kelp {

void Drawer::prepareWindow() {
  screen_.clearWindow();
  status_.drawStatus();
  status_.drawPrompt();
  rowCounter = screen_.window().firstTextRow();
}

bool Drawer::drawLine() {
  const WindowGeometry& w = screen_.window();
  const OptionBlock& o = opt_;
  ViewLines& m = lines_;
  uint8_t lineAttr = o.textColour();
  const bool found = m.current != 0 && m.current == found_.line;
  const bool marked = marks_.inRange(m.current);
  if (marked) lineAttr = Screen::reversed(o.textColour());
  if (rowCounter != w.firstTextRow()) m.bottom = m.current;
  m.top = m.current - static_cast<uint32_t>(rowCounter - w.firstTextRow());

  std::optional<uint16_t> len = buffer_.locate();
  if (len) {
    const uint8_t* text = buffer_.locText;
    const int indent = o.device(OptionBlock::LineNumberIndent) && !o.view(OptionBlock::HexMode) ? 9 : 0;
    const int col = w.left + 1 + indent;
    const uint8_t attr = found && !marked ? o.findColour() : lineAttr;
    const int offset = o.horizOffset();
    const int visible = static_cast<int>(*len) - offset;
    // The indent takes its columns from the window's width: a window to the
    // right keeps its own text.
    const int room = std::max(0, std::min(screen_.cols() - w.left, w.width) - indent);
    const bool characters = buffer_.showsCharacters();
    // The text's own colours, where the window's own (marked, found) do not
    // stand over them.
    const std::span<const StyleRun> styles = found || marked ? std::span<const StyleRun>{} : buffer_.locStyles();
    if (characters) {
      const uint8_t hl = Screen::highlight(marked ? lineAttr : o.findColour());
      drawCharacters(text, *len, col, offset, room, attr, found ? std::optional<uint8_t>(hl) : std::nullopt, styles);
    } else if (!styles.empty()) {
      drawStyledBytes(text, *len, col, offset, room, styles);
    } else if (visible <= 0) {
      if (marked) screen_.writeText(rowCounter, col, std::string(static_cast<size_t>(std::min(32, room)), ' '), attr);
    } else {
      screen_.writeText(rowCounter, col, text + offset, static_cast<size_t>(std::min(visible, room)), attr);
    }
    if (found && !characters) {
      const uint8_t hl = Screen::highlight(marked ? lineAttr : o.findColour());
      const int start = w.left + found_.column + indent - offset;
      if (start >= 0 && found_.column < *len) {
        const int right = std::min(screen_.cols(), w.left + w.width);  // the window's right edge
        size_t n = std::min<size_t>(found_.length, static_cast<size_t>(std::max(0, right - start)));
        n = std::min<size_t>(n, *len - found_.column);
        screen_.writeText(rowCounter, start + 1, text + found_.column, n, hl);
      }
    }
    ++rowCounter;
    const bool echoThis = !marks_.marking || marked;
    for (LineEcho* e : echoes_)
      if (e->echoing() && echoThis) e->echoLine(text, *len);
  }
  return m.current >= buffer_.lastLine;
}

// The line's characters from column offset on in room columns: a wide
// character cut by the offset or the window's edge shows as one blank; on
// the found line the found text takes foundAttr.
void Drawer::drawCharacters(const uint8_t* text, uint16_t len, int col, int offset, int room, uint8_t attr,
                            std::optional<uint8_t> foundAttr, std::span<const StyleRun> styles) {
  Console& con = screen_.console();
  const int row = rowCounter - 1;
  const int left = col - 1;
  const size_t foundFrom = found_.column, foundTo = size_t{found_.column} + found_.length;
  TextStyles style(styles, opt_);
  int shown = 0;
  // Single-column bytes of one look side by side are written as one run.
  struct Run {
    int at = 0;
    uint8_t attr = 0;
    bool underline = false;
    size_t n = 0;
    uint8_t bytes[256];
  } run;
  const auto flush = [&] {
    if (run.n == 0) return;
    con.writeCharsAttr(row, left + run.at, run.bytes, run.n, run.attr);
    if (run.underline) con.underline(row, left + run.at, run.n);
    run.n = 0;
  };
  forEachPiece(text, len, [&](const ShownPiece& p) {
    const ShownStyle look = style.at(p.byte, attr);
    if (p.width == 0 || p.column + p.width <= offset) return true;
    const int at = p.column - offset;
    if (at >= room || left + at >= con.cols()) return false;
    const uint8_t a = foundAttr && p.byte >= foundFrom && p.byte < foundTo ? *foundAttr : look.attr;
    shown = at + p.width;
    if (at < 0 || at + p.width > room) {
      flush();
      con.writeCharsAttr(row, left + std::max(at, 0), " ", a);
      return at < 0;
    }
    if (p.chars.empty() || (p.chars.size() == 1 && p.chars[0] < 0x80)) {
      const bool joins = run.n > 0 && run.n < sizeof run.bytes && at == run.at + static_cast<int>(run.n) &&
                         a == run.attr && look.underline == run.underline;
      if (!joins) {
        flush();
        run.at = at;
        run.attr = a;
        run.underline = look.underline;
      }
      run.bytes[run.n++] = p.glyph;
      return true;
    }
    flush();
    con.writeCharacter(row, left + at, p.chars, p.width, a);
    if (look.underline) con.underline(row, left + at, static_cast<size_t>(p.width));
    return true;
  });
  flush();
  // A marked line shows its colour even where its text has ended.
  if (shown <= 0 && marks_.inRange(lines_.current))
    screen_.writeText(rowCounter, col, std::string(static_cast<size_t>(std::min(32, room)), ' '), attr);
}

// Classic text in the styles of its runs: each run of bytes in one write.
void Drawer::drawStyledBytes(const uint8_t* text, uint16_t len, int col, int offset, int room,
                             std::span<const StyleRun> styles) {
  Console& con = screen_.console();
  const int row = rowCounter - 1;
  const int end = std::min<int>(len, offset + room);
  const uint8_t plain = opt_.textColour();
  const bool bright = opt_.display(OptionBlock::BrightBackground);
  auto write = [&](int from, int to, ShownStyle look) {
    from = std::max(from, offset);
    to = std::min(to, end);
    if (from >= to) return;
    const int at = col - 1 + from - offset;
    con.writeCharsAttr(row, at, text + from, static_cast<size_t>(to - from), look.attr);
    if (look.underline) con.underline(row, at, static_cast<size_t>(to - from));
  };
  int from = 0;
  ShownStyle look{plain, false};
  for (const StyleRun& r : styles) {
    write(from, r.at, look);
    from = r.at;
    look = showStyle(r.style, plain, bright);
  }
  write(from, len, look);
}

}  // namespace kelp

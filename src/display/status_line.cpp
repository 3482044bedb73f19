/*
 * Lays out the status line, the ruler and the prompt line in fixed columns and writes them to the
 * window's rows. For a status line, drawStatus() fetches fresh figures, frameInto() sets
 * everything before the path, and the path follows in a display form cached between calls. The
 * prompt row is shared: drawPrompt() rewrites all of it, while showActivity() and the message
 * methods overwrite parts. Both draw methods use line_ as scratch space, so nothing in it lasts
 * from one to the other.
 */
#include "display/status_line.h"

#include <algorithm>

#include "core/text.h"
#include "display/shown_text.h"
#include "platform/cp437.h"

namespace kelp {

namespace {

// The buffer grows with blanks when the text runs past its end. A col of 0 would wrap, so columns
// must start at 1.
void place(std::string& buf, size_t col, std::string_view text) {  // col from 1
  if (buf.size() < col - 1 + text.size()) buf.resize(col - 1 + text.size(), ' ');
  std::copy(text.begin(), text.end(), buf.begin() + static_cast<std::ptrdiff_t>(col - 1));
}

void appendDecimal(std::string& out, uint64_t value) {
  // Twenty digits hold the largest 64-bit value.
  char digits[20];
  const int n = static_cast<int>(decimalDigits(value));
  putDecimalField(digits, value, n);
  out.append(digits, static_cast<size_t>(n));
}

// The file's date (mm/dd/yy, or dd-mm-yy) and time (hh:mm) at date and time.
void putStamp(char* date, char* time, PackedStamp s, bool dayFirst) {
  // The day is in the low five bits, the month in the next four, and the years since 1980 above
  // them. A year field of 20 means 2000 and shows as 00.
  const unsigned day = s.date & 0x1F, month = (s.date >> 5) & 0x0F, year = (1980 + (s.date >> 9)) % 100;
  putTwoDigits(date, dayFirst ? day : month);
  date[2] = dayFirst ? '-' : '/';
  putTwoDigits(date + 3, dayFirst ? month : day);
  date[5] = dayFirst ? '-' : '/';
  putTwoDigits(date + 6, year);
  // Hours are the top five bits and minutes the six below; the low five bits are not shown.
  putTwoDigits(time, (s.time >> 11) & 0x1Fu);
  time[2] = ':';
  putTwoDigits(time + 3, (s.time >> 5) & 0x3Fu);
}

constexpr std::string_view kBlankMessage = "                      ";  // the message field, 22 columns

}  // namespace

std::string StatusLine::statusText() const {
  const StatusFigures f = source_.statusFigures();
  std::string text;
  frameInto(f, text);
  return text + shownName(f.path);
}

std::string StatusLine::frameText(const StatusFigures& f) const {
  std::string text;
  frameInto(f, text);
  return text;
}

// Built in place, without the heap once out has grown: a status line is
// drawn for every key.
void StatusLine::frameInto(const StatusFigures& f, std::string& out) const {
  const OptionBlock& o = opt_;
  constexpr size_t kWidth = 43;
  char buf[kWidth];
  std::fill(buf, buf + kWidth, ' ');
  auto at = [&buf](size_t col) { return buf + col - 1; };  // col from 1
  std::copy_n("KELP", 4, at(1));
  putStamp(at(27), at(36), f.stamp, o.display(OptionBlock::DayFirst));
  // The order of these writes matters. The offset fills columns 18 to 25, the "+" then takes 21,
  // and the last line's field, written later over 13 to 20, covers the rest of the offset's left
  // part. Only columns 22 to 25 of the offset remain visible.
  putDecimalField(at(18), o.horizOffset(), 8);
  *at(21) = '+';
  // An offset smaller than one scroll step is not shown, so the "+" and the digits after it are
  // blanked.
  if (o.horizOffset() < o.scrollStep()) std::fill(at(21), at(26), ' ');
  putDecimalField(at(5), f.top, 8);
  uint64_t last = f.lastLine;
  // Both markers mean that no last line can be given. They count as 0, and the percentage then
  // takes the place of that number.
  if (last == line::EndUnknown || last == line::NoCompleteLine) last = 0;
  putDecimalField(at(13), last, 8);
  if (last == 0) {
    *at(20) = ' ';
    uint64_t pos = f.position;
    uint64_t size = f.fileSize;
    // Halving both values keeps their ratio, near enough, and makes the product below small. A
    // position of 250000 in 1000000 bytes becomes 15625 in 62500 after four halvings, which gives
    // 25.
    while (size > 0xFFFF) {
      size >>= 1;
      pos >>= 1;
    }
    if (size != 0 && pos != 0) {
      uint64_t pct = pos * 100 / size;
      // There is room for two digits only, so 100 and above leave the field blank.
      if (pct < 100) {
        putTwoDigits(at(16), static_cast<unsigned>(pct));
        *at(18) = '%';
      }
    }
  }
  buf[41] = '\x04';
  // A line number too long for its eight columns takes the columns it
  // needs and pushes what follows it to the right.
  const size_t topDigits = decimalDigits(f.top), lastDigits = decimalDigits(last);
  // The pieces are joined from the fixed layout: 4 columns of name, 8 for each number, then the
  // rest. A nine-digit top line makes the frame 44 columns long instead of 43, so callers must
  // place the path by the frame's actual size.
  if (topDigits > 8 || lastDigits > 8) {
    out.assign(buf, 4);
    if (topDigits > 8) appendDecimal(out, f.top);
    else out.append(buf + 4, 8);
    if (lastDigits > 8) appendDecimal(out, last);
    else out.append(buf + 12, 8);
    out.append(buf + 20, kWidth - 20);
    return;
  }
  out.assign(buf, kWidth);
}

std::string StatusLine::rulerText() const {
  if (opt_.view(OptionBlock::HexMode)) {
    return fitWidth("Offset: 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F  ----- DATA -----", 80);
  }
  std::string buf(130, '\xC2');
  for (int i = 1; i <= 13; ++i) {
    size_t mid = static_cast<size_t>(i * 10 - 5);
    buf[mid - 1] = '\xC5';
  }
  uint32_t offset = opt_.horizOffset();
  for (int i = 1; i <= 13; ++i) {
    // Each number ends on its multiple of ten. With an offset of 20 the first is "30", placed in
    // columns 9 and 10.
    std::string digits = std::to_string(offset + static_cast<uint32_t>(i) * 10);
    size_t end = static_cast<size_t>(i * 10);  // column of the last digit
    if (digits.size() > end) digits = digits.substr(digits.size() - end);
    place(buf, end - digits.size() + 1, digits);
  }
  return buf;
}

std::string StatusLine::toggleLetters() const {
  char t[kToggles];
  putToggles(t);
  return std::string(t, kToggles);
}

// Writes exactly kToggles letters with no terminating null, so the caller must supply that much
// room.
void StatusLine::putToggles(char* t) const {
  const OptionBlock& o = opt_;
  // Taking 0x20 from a lowercase ASCII letter gives its capital, which marks the option as on.
  auto letter = [](char c, bool on) { return on ? static_cast<char>(c - 0x20) : c; };
  t[0] = letter('h', o.view(OptionBlock::HexMode));
  // The star filter hides the seven-bit setting: with both on, "*" is shown.
  t[1] = o.view(OptionBlock::StarFilter) ? '*' : o.view(OptionBlock::SevenBit) ? '7' : '8';
  t[2] = letter('k', o.view(OptionBlock::TypeAheadDiscard));
  t[3] = letter('m', o.view(OptionBlock::MFlag));
  t[4] = letter('p', source_.statusFigures().printerEcho);
  t[5] = letter('s', o.mode(OptionBlock::SharingMode));
  t[6] = letter('w', o.view(OptionBlock::Wrap));
  t[7] = letter('t', o.mode(OptionBlock::TabExpansion));
  t[8] = letter('c', o.mode(OptionBlock::ContinuousScroll));
  t[9] = letter('l', o.mode(OptionBlock::Preloading));
  t[10] = letter('j', o.view(OptionBlock::JunkFilter));
}

std::string StatusLine::promptText(std::string_view activityWord) const {
  std::string text;
  promptInto(activityWord, text);
  return text;
}

void StatusLine::promptInto(std::string_view activityWord, std::string& out) const {
  constexpr size_t kWidth = 80;
  char buf[kWidth];
  std::fill(buf, buf + kWidth, ' ');
  // Nothing is checked against the buffer, so each text must end by column 80.
  auto put = [&buf](size_t col, std::string_view text) { std::copy(text.begin(), text.end(), buf + col - 1); };
  put(1, activityWord.substr(0, 9));
  if (opt_.mode(OptionBlock::TogglesShown)) {
    // The label fills columns 41 to 50, so the letters start at buf + 50, column 51, and end at
    // 61. The key list in the other branch ends at 62, just before the fixed text at 63.
    put(41, " Toggles: ");
    putToggles(buf + 50);
  } else {
    put(41, "  Keys: \x18\x19\x1A\x1B PgUp PgDn");
  }
  put(63, " F10=exit F1=Help ");
  out.assign(buf, kWidth);
}

// The line is built again on every call, into buffers kept from call to
// call; the path, which seldom changes, is turned into what the screen
// shows only when it does.
void StatusLine::drawStatus() {
  const WindowGeometry& w = screen_.window();
  // A negative width becomes 0 here; converted directly it would turn into a huge size.
  const size_t width = static_cast<size_t>(std::max(0, w.width));
  if (opt_.view(OptionBlock::Ruler)) {
    std::string r = fitWidth(rulerText(), width);
    screen_.writeText(w.statusRow, w.left + 1, r, opt_.statusColour());
    return;
  }
  // Cut at the window's width, so a window on the left leaves the one on
  // its right alone.
  const StatusFigures f = source_.statusFigures();
  frameInto(f, line_);
  if (f.utf8Names) {
    // The figures as in classic text, then the path by columns after them.
    const std::string_view frame(line_);
    screen_.writeText(w.statusRow, w.left + 1, frame.substr(0, width), opt_.statusColour());
    // Leaving here also keeps the subtraction below from wrapping.
    if (width <= frame.size()) return;
    const size_t room = width - frame.size();
    // The room is part of the test because the cached columns are already cut or padded to it. A
    // resized window or a longer line number therefore rebuilds them even for the same path.
    if (!columnPathValid_ || f.path != columnPathOf_ || room != columnPath_.size()) {
      columnPathOf_.assign(f.path);
      columnPath_ = shownPathText(f.path, true);
      // The padding wipes what a longer path left on the row.
      columnPath_.resize(room);
      columnPathValid_ = true;
      // A path of code-page bytes only (ASCII, say) is written as bytes.
      columnPathBytes_.clear();
      // An empty columnPathBytes_ later means that the path needs the column writer. That is
      // unambiguous, since the room is at least one column and a plain path is never empty.
      bool plain = true;
      for (size_t i = 0; i < columnPath_.size() && plain; ++i) plain = !columnPath_.isCharacter(i);
      if (plain) columnPathBytes_ = columnPath_.toBytes();
    }
    // This column counts from 1 for writeText(). ColumnText::write() counts from 0, hence the less
    // one on row and column there.
    const int col = w.left + 1 + static_cast<int>(frame.size());
    if (!columnPathBytes_.empty()) screen_.writeText(w.statusRow, col, columnPathBytes_, opt_.statusColour());
    else columnPath_.write(screen_.console(), w.statusRow - 1, col - 1, opt_.statusColour());
    return;
  }
  // The flag makes the first draw convert even an empty path. Width is not tested, because this
  // form is cached uncut and line_ is cut afterwards.
  if (!shownPathValid_ || f.path != shownPathOf_) {
    shownPathOf_.assign(f.path);
    shownPath_ = shownName(f.path);
    shownPathValid_ = true;
  }
  line_ += shownPath_;
  line_.resize(width, ' ');
  screen_.writeText(w.statusRow, w.left + 1, line_, opt_.statusColour());
}

void StatusLine::drawPrompt(std::string_view activityWord) {
  const WindowGeometry& w = screen_.window();
  promptInto(activityWord, line_);
  line_.resize(static_cast<size_t>(std::max(0, w.width)), ' ');
  screen_.writeText(w.promptRow, w.left + 1, line_, opt_.statusColour());
  // The cursor rests just after the nine activity columns, where the message field begins.
  screen_.placeCursor(w.promptRow, w.left + 10);
}

void StatusLine::showActivity(std::string_view word) {
  const WindowGeometry& w = screen_.window();
  screen_.writeText(w.promptRow, w.left + 1, fitWidth(word, 9), opt_.statusColour());
  screen_.placeCursor(w.promptRow, w.left + 10);
}

void StatusLine::showMessage(std::string_view text) { showMessage(text, opt_.statusColour()); }

void StatusLine::showMessage(std::string_view text, uint8_t attr) {
  const WindowGeometry& w = screen_.window();
  // The text goes out at its own length, so a shorter message leaves the end of a longer one
  // standing unless clearMessage() runs between them.
  screen_.writeText(w.promptRow, w.left + 10, text, attr);
}

void StatusLine::clearMessage() { showMessage(kBlankMessage); }

}  // namespace kelp

#include "display/status_line.h"

#include <algorithm>
#include <cstdio>

#include "core/text.h"
#include "display/shown_text.h"
#include "platform/cp437.h"

namespace kelp {

namespace {

void place(std::string& buf, size_t col, std::string_view text) {  // col from 1
  if (buf.size() < col - 1 + text.size()) buf.resize(col - 1 + text.size(), ' ');
  std::copy(text.begin(), text.end(), buf.begin() + static_cast<std::ptrdiff_t>(col - 1));
}

std::string dateText(PackedStamp s, bool dayFirst) {
  unsigned day = s.date & 0x1F, month = (s.date >> 5) & 0x0F, year = (1980 + (s.date >> 9)) % 100;
  char buf[16];
  if (dayFirst)
    std::snprintf(buf, sizeof buf, "%02u-%02u-%02u", day % 100, month, year);
  else
    std::snprintf(buf, sizeof buf, "%02u/%02u/%02u", month, day % 100, year);
  return buf;
}

std::string timeText(PackedStamp s) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02u:%02u", (s.time >> 11) & 0x1Fu, (s.time >> 5) & 0x3Fu);
  return buf;
}

}  // namespace

std::string StatusLine::statusText() const {
  const StatusFigures f = source_.statusFigures();
  return frameText(f) + shownName(f.path);
}

std::string StatusLine::frameText(const StatusFigures& f) const {
  const OptionBlock& o = opt_;
  std::string buf(43, ' ');
  place(buf, 1, "KELP");
  place(buf, 27, dateText(f.stamp, o.display(OptionBlock::DayFirst)));
  place(buf, 36, timeText(f.stamp));
  place(buf, 18, decimalField(o.horizOffset(), 8));
  place(buf, 21, "+");
  if (o.horizOffset() < o.scrollStep()) place(buf, 21, "     ");
  place(buf, 5, decimalField(f.top, 8));
  uint64_t last = f.lastLine;
  if (last == line::EndUnknown || last == line::NoCompleteLine) last = 0;
  place(buf, 13, decimalField(last, 8));
  if (last == 0) {
    place(buf, 20, " ");
    uint64_t pos = f.position;
    uint64_t size = f.fileSize;
    while (size > 0xFFFF) {
      size >>= 1;
      pos >>= 1;
    }
    if (size != 0 && pos != 0) {
      uint64_t pct = pos * 100 / size;
      if (pct < 100) {
        place(buf, 16, twoDigits(static_cast<unsigned>(pct)));
        place(buf, 18, "%");
      }
    }
  }
  buf[41] = '\x04';
  // A line number too long for its eight columns takes the columns it
  // needs and pushes what follows it to the right.
  const size_t topDigits = decimalDigits(f.top), lastDigits = decimalDigits(last);
  if (topDigits > 8 || lastDigits > 8) {
    std::string wide = buf.substr(0, 4);
    wide += topDigits > 8 ? decimalField(f.top, static_cast<int>(topDigits)) : buf.substr(4, 8);
    wide += lastDigits > 8 ? decimalField(last, static_cast<int>(lastDigits)) : buf.substr(12, 8);
    wide += buf.substr(20);
    return wide;
  }
  return buf;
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
    std::string digits = std::to_string(offset + static_cast<uint32_t>(i) * 10);
    size_t end = static_cast<size_t>(i * 10);  // column of the last digit
    if (digits.size() > end) digits = digits.substr(digits.size() - end);
    place(buf, end - digits.size() + 1, digits);
  }
  return buf;
}

std::string StatusLine::toggleLetters() const {
  const OptionBlock& o = opt_;
  auto letter = [](char c, bool on) { return on ? static_cast<char>(c - 0x20) : c; };
  std::string t;
  t += letter('h', o.view(OptionBlock::HexMode));
  t += o.view(OptionBlock::StarFilter) ? '*' : o.view(OptionBlock::SevenBit) ? '7' : '8';
  t += letter('k', o.view(OptionBlock::TypeAheadDiscard));
  t += letter('m', o.view(OptionBlock::MFlag));
  t += letter('p', source_.statusFigures().printerEcho);
  t += letter('s', o.mode(OptionBlock::SharingMode));
  t += letter('w', o.view(OptionBlock::Wrap));
  t += letter('t', o.mode(OptionBlock::TabExpansion));
  t += letter('c', o.mode(OptionBlock::ContinuousScroll));
  t += letter('l', o.mode(OptionBlock::Preloading));
  t += letter('j', o.view(OptionBlock::JunkFilter));
  return t;
}

std::string StatusLine::promptText(std::string_view activityWord) const {
  std::string buf(80, ' ');
  place(buf, 1, activityWord.substr(0, 9));
  if (opt_.mode(OptionBlock::TogglesShown)) {
    place(buf, 41, " Toggles: ");
    place(buf, 51, toggleLetters());
  } else {
    place(buf, 41, "  Keys: \x18\x19\x1A\x1B PgUp PgDn");
  }
  place(buf, 63, " F10=exit F1=Help ");
  return buf;
}

void StatusLine::drawStatus() {
  const WindowGeometry& w = screen_.window();
  if (opt_.view(OptionBlock::Ruler)) {
    std::string r = fitWidth(rulerText(), static_cast<size_t>(w.width));
    screen_.writeText(w.statusRow, w.left + 1, r, opt_.statusColour());
    return;
  }
  // Cut at the window's width, so a window on the left leaves the one on
  // its right alone.
  const StatusFigures f = source_.statusFigures();
  if (f.utf8Names) {
    // The figures as in classic text, then the path by columns after them.
    const size_t width = static_cast<size_t>(std::max(0, w.width));
    const std::string frame = frameText(f);
    screen_.writeText(w.statusRow, w.left + 1, frame.substr(0, width), opt_.statusColour());
    if (width <= frame.size()) return;
    ColumnText path = shownPathText(f.path, true);
    path.resize(width - frame.size());
    path.write(screen_.console(), w.statusRow - 1, w.left + static_cast<int>(frame.size()), opt_.statusColour());
    return;
  }
  std::string s = fitWidth(statusText(), static_cast<size_t>(std::max(0, w.width)));
  screen_.writeText(w.statusRow, w.left + 1, s, opt_.statusColour());
}

void StatusLine::drawPrompt(std::string_view activityWord) {
  const WindowGeometry& w = screen_.window();
  std::string line = fitWidth(promptText(activityWord), static_cast<size_t>(w.width));
  screen_.writeText(w.promptRow, w.left + 1, line, opt_.statusColour());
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
  screen_.writeText(w.promptRow, w.left + 10, text, attr);
}

void StatusLine::clearMessage() { showMessage(std::string(22, ' ')); }

}  // namespace kelp

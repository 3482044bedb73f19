#include "file/movement.h"

#include <algorithm>
#include <functional>

namespace kelp {

namespace {
constexpr Keystroke KeyPlus = '+', KeyMinus = '-';
}

uint32_t Movement::pageLines() const {
  int r = screen_.window().textRows() - static_cast<int>(opt_.pageOverlap());
  return r > 0 ? static_cast<uint32_t>(r) : 0;
}

void Movement::endMessage() {
  status_.showMessage(buffer_.eofMessage);
  messageShown = true;
}

void Movement::topMessage() {
  status_.showMessage(message::TopOfFile);
  messageShown = true;
}

void Movement::showFrom(LineNo l) {
  lines_.current = l - 1;
  pagingLoop();
}

void Movement::showAfterReset(LineNo l) {
  // Data that may wait (a FIFO, a device) is read as piped input is, with
  // preloading on or off: else its first screen would wait for a whole
  // block or a key.
  if (opt_.mode(OptionBlock::Preloading) || buffer_.mayWait())
    preloadAndShow(l);
  else
    showFrom(l);
}

void Movement::preloadAndShow(LineNo l) {
  FileBuffer& b = buffer_;
  if (!b.mayWait()) {
    b.preload();
    showFrom(l);
    return;
  }
  const LineNo upTo = l + static_cast<uint32_t>(screen_.window().textRows());
  b.preloadTo(upTo);
  showFrom(l);
  // A pause before the window was full: the rest of it is shown as it comes.
  while (b.lastLine < upTo - 1 && b.waitForMore()) {
    b.preloadTo(upTo);
    showFrom(l);
  }
  screen_.console().present();
  if (rs_.followAtStart) return;  // following reads the rest as it comes
  b.preloadRest();
  showFrom(l);
}

void Movement::pagingLoop() {
  Drawer& d = draw_;
  const WindowGeometry& w = screen_.window();
  d.prepareWindow();
  messageShown = false;
  if (w.textRows() <= 0) {
    // A window of its status and prompt lines only (a split at its edge):
    // the place is kept for when the window grows, nothing is drawn.
    LineNo top = lines_.current + 1;
    if (top > buffer_.lastLine && buffer_.lastLine > 0) top = buffer_.lastLine;
    lines_.top = lines_.bottom = top;
    status_.refresh();
    return;
  }
  bool atEnd = false;
  while (d.rowCounter <= w.lastTextRow()) {
    ++lines_.current;
    if (d.drawLine()) {
      atEnd = true;
      break;
    }
  }
  if (atEnd) {
    endMessage();
  } else {
    lines_.current -= opt_.pageOverlap();
    if (lines_.top <= 1) {
      topMessage();
      lines_.bottom = static_cast<uint32_t>(w.textRows());
    } else if (buffer_.lastLine <= lines_.bottom) {
      lines_.current = buffer_.lastLine + 1;
      endMessage();
    }
  }
  if (messageShown)
    status_.drawStatus();
  else
    status_.refresh();
}

void Movement::nextPage() {
  FileBuffer& b = buffer_;
  const LineNo shownLast = b.lastLine;
  const PastEnd past = lines_.current >= b.lastLine ? passEnd() : PastEnd::AtEnd;
  if (past == PastEnd::Restarted) return;
  if (past == PastEnd::ReadOn) {
    // The last page of what had come: reading goes on past it.
    LineNo from = lines_.top + pageLines();
    if (from > shownLast + 1) from = lines_.top;  // the window was not full
    lines_.current = from;
    b.locate();
    if (from > b.lastLine) from = lines_.top;  // nothing more came
    showFrom(from);
    return;
  }
  if (lines_.current < buffer_.lastLine) {
    showFrom(lines_.current + 1);
    return;
  }
  messageShown = false;
  // The message only when the bottom line is inside the file.
  if (buffer_.lastLine >= lines_.bottom) endMessage();
}

void Movement::previousPage() {
  // At the top already when the window starts at line 1.
  if (lines_.top <= 1) {
    messageShown = false;
    topMessage();
    return;
  }
  uint32_t step = pageLines();
  LineNo t = lines_.top.value() > step ? LineNo(lines_.top - step) : LineNo(1);
  showFrom(t);
}

bool Movement::continuousWait() {
  status_.refresh();
  for (;;) {
    std::optional<Keystroke> k = keys_.waitKey(static_cast<unsigned>(rs_.scrollWait) * 3);
    if (!k) return true;
    uint8_t c = static_cast<uint8_t>(*k & 0xFF);
    uint8_t& delay = opt_.image()[OptionBlock::ScrollDelay];
    if (c == KeyPlus) {
      delay = static_cast<uint8_t>(delay - 5);
      rs_.scrollWait = static_cast<uint8_t>(rs_.scrollWait - 5);
    } else if (c == KeyMinus) {
      delay = static_cast<uint8_t>(delay + 5);
      rs_.scrollWait = static_cast<uint8_t>(rs_.scrollWait + 5);
    } else {
      return false;
    }
  }
}

void Movement::repeatLineStep(const std::function<Step()>& step) {
  for (;;) {
    messageShown = false;
    Step result = step();
    if (result == Step::Shown) return;
    if (result == Step::AtEnd) {
      status_.drawStatus();
      return;
    }
    if (!opt_.mode(OptionBlock::ContinuousScroll) || !continuousWait()) break;
  }
  status_.refresh();
}

void Movement::lineDown() {
  const WindowGeometry& w = screen_.window();
  if (w.textRows() <= 0) return;  // no rows to scroll
  repeatLineStep([&] {
    // A full window down to what had come so far: reading goes on.
    if (lines_.bottom >= buffer_.lastLine && lines_.bottom == lines_.top + static_cast<uint32_t>(w.textRows() - 1) &&
        passEnd() == PastEnd::Restarted)
      return Step::Shown;
    if (lines_.top >= buffer_.lastLine) {
      bottomOfFile();
      return Step::Shown;
    }
    lines_.current = lines_.top + static_cast<uint32_t>(w.textRows());
    screen_.scrollTextUp(1);
    draw_.rowCounter = w.lastTextRow();
    if (draw_.drawLine()) {
      endMessage();
      return Step::AtEnd;
    }
    return Step::Moved;
  });
}

void Movement::lineUp() {
  const WindowGeometry& w = screen_.window();
  if (w.textRows() <= 0) return;
  repeatLineStep([&] {
    if (lines_.top <= 1) {
      topMessage();
      return Step::AtEnd;
    }
    screen_.scrollTextDown(1);
    lines_.current = lines_.top - 1;
    draw_.rowCounter = w.firstTextRow();
    draw_.drawLine();
    lines_.bottom -= 1;
    lines_.current = lines_.bottom;
    if (lines_.bottom > buffer_.lastLine) {
      endMessage();
      return Step::AtEnd;
    }
    return Step::Moved;
  });
}

void Movement::topOfFile() { showFrom(1); }

void Movement::bottomOfFile() {
  FileBuffer& b = buffer_;
  messageShown = false;
  // An end for now is passed, a grown file read on; one that shrank
  // starts again, and its new end is shown.
  if (passEnd() != PastEnd::Restarted && lines_.bottom >= b.lastLine) {
    endMessage();
    return;
  }
  readToEndAndShow();
}

void Movement::readToEndAndShow() {
  FileBuffer& b = buffer_;
  // A key that stops the reading is taken: the last page of what was read
  // is shown, and End again goes on.
  if (!b.readToEnd()) keys_.takeWaitingKey();
  showLastPage();
}

void Movement::showLastPage() {
  FileBuffer& b = buffer_;
  if (b.lastDataBlock != 0 && b.lastDataBlock != b.currentBlock) {
    b.currentBlock = b.lastDataBlock;
    b.loadBlock(b.currentBlock);
  }
  lines_.bottom = lines_.current = lines_.top = b.lastLine;
  uint32_t step = pageLines();
  LineNo from = b.lastLine.value() > step ? LineNo(b.lastLine - step) : LineNo(0);
  showFrom(from + 1);
}

void Movement::skipForward() {
  std::optional<uint64_t> n = prompts_.askNumber("# lines? ", Prompts::LineDigits);
  if (!n) return;
  showFrom(lines_.current + *n - static_cast<uint64_t>(screen_.window().textRows()) + 1);
}

void Movement::skipBack() {
  std::optional<uint64_t> n = prompts_.askNumber("# lines? ", Prompts::LineDigits);
  if (!n) return;
  LineNo want(*n);
  showFrom(lines_.top.value() > want.value() ? LineNo(lines_.top - want.value()) : LineNo(1));
}

void Movement::goToLine() {
  std::optional<uint64_t> n = prompts_.askNumber("Line #?  ", Prompts::LineDigits);
  if (!n) return;
  LineNo l(*n);
  if (l == 0) {
    redisplay();
    return;
  }
  if (!buffer_.passTo(l)) {  // a key stopped the reading: as far as it got
    keys_.takeWaitingKey();
    showLastPage();
    return;
  }
  showFrom(l);
}

void Movement::switchHex() {
  OptionBlock& o = opt_;
  FileBuffer& b = buffer_;
  if (!o.view(OptionBlock::HexMode)) {
    // The text line just above the window, as a file offset.
    hexReturnLine = lines_.top;
    lines_.current = lines_.top <= 1 ? LineNo(1) : LineNo(lines_.top - 1);
    uint64_t offset = b.locate() ? b.fileOffsetOfLocated() : b.desc.start;
    o.setView(OptionBlock::HexMode, true);
    o.setWord(OptionBlock::ScrollStep, 24);
    b.reset();
    LineNo first(offset / 16 + 1);
    // The index reaches less of the file in dump lines than in text lines:
    // a text line beyond the last dump line it reaches lands on the last
    // page instead of an empty window past the end.
    lines_.current = first;
    b.locate();
    if (b.lastLine != line::EndUnknown && first > b.lastLine) {
      showLastPage();
      return;
    }
    showAfterReset(first);
    return;
  }
  o.setView(OptionBlock::HexMode, false);
  o.setWord(OptionBlock::ScrollStep, 10);
  b.reset();
  showAfterReset(hexReturnLine);
}

Movement::PastEnd Movement::passEnd() {
  FileBuffer& b = buffer_;
  if (b.readOn()) return PastEnd::ReadOn;
  if (!b.shrunk()) return PastEnd::AtEnd;
  // What was read no longer holds: the file starts again, as after a
  // setting change, from the same top line while the file still reaches
  // it, else at its new end.
  b.reset();
  if (opt_.mode(OptionBlock::Preloading)) b.preload();
  lines_.current = lines_.top;
  if (b.locate())
    redisplay();
  else
    readToEndAndShow();
  return PastEnd::Restarted;
}

namespace {
// How often following looks at a file again, and at most waits for a pipe.
constexpr unsigned FollowPollMs = 200;
}  // namespace

void Movement::follow(ResizeSource* resize) {
  FileBuffer& b = buffer_;
  b.setFollowing(true);
  bottomOfFile();
  for (;;) {
    status_.showActivity(activity::Following);
    std::optional<Keystroke> key;
    bool more = true;  // a regular file is looked at again every time
    if (b.endForNow()) {
      // A pipe or FIFO: its data, a key or a notice ends the wait.
      more = b.waitForData(FollowPollMs);
      key = keys_.waitKey(0);  // takes a stop, shows the screen
      if (!key) keys_.dropNotice();
    } else {
      key = keys_.waitKey(FollowPollMs);
      more = !b.mayWait();  // a pipe that ended gives nothing more
    }
    if (key) break;
    if (resize && resize->resizeWaiting() && resize->takeResize()) {
      readToEndAndShow();
      continue;
    }
    if (more && passEnd() != PastEnd::AtEnd) readToEndAndShow();
  }
  b.setFollowing(false);
  status_.refresh();
}

void Movement::toggleContinuous() {
  opt_.flipFlag(OptionBlock::ModeFlags, OptionBlock::ContinuousScroll);
  status_.refresh();
}

}  // namespace kelp

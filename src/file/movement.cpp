#include "file/movement.h"

#include <algorithm>
#include <functional>

#include "core/kelp.h"

namespace kelp {

namespace {
constexpr Keystroke KeyPlus = '+', KeyMinus = '-';
}

uint32_t Movement::pageLines() const {
  int r = k_.screen.win.textRows() - static_cast<int>(k_.opt.pageOverlap());
  return r > 0 ? static_cast<uint32_t>(r) : 0;
}

void Movement::endMessage() {
  k_.status.showMessage(k_.buffer.eofMessage);
  messageShown = true;
}

void Movement::topMessage() {
  k_.status.showMessage(message::TopOfFile);
  messageShown = true;
}

void Movement::showFrom(LineNo l) {
  current = l - 1;
  pagingLoop();
}

void Movement::pagingLoop() {
  Drawer& d = k_.draw;
  const WindowGeometry& w = k_.screen.win;
  d.prepareWindow();
  messageShown = false;
  bool atEnd = false;
  while (d.rowCounter <= w.lastTextRow()) {
    ++current;
    if (d.drawLine()) {
      atEnd = true;
      break;
    }
  }
  if (atEnd) {
    endMessage();
  } else {
    current -= k_.opt.pageOverlap();
    if (top <= 1) {
      topMessage();
      bottom = static_cast<uint32_t>(w.textRows());
    } else if (k_.buffer.lastLine <= bottom) {
      current = k_.buffer.lastLine + 1;
      endMessage();
    }
  }
  if (messageShown)
    k_.status.drawStatus();
  else
    k_.status.refresh();
}

void Movement::nextPage() {
  if (current < k_.buffer.lastLine) {
    showFrom(current + 1);
    return;
  }
  messageShown = false;
  // The message only when the bottom line is inside the file.
  if (k_.buffer.lastLine >= bottom) endMessage();
}

void Movement::previousPage() {
  // At the top already when the window starts at line 1.
  if (top <= 1) {
    messageShown = false;
    topMessage();
    return;
  }
  uint32_t step = pageLines();
  LineNo t = top.value() > step ? LineNo(top - step) : LineNo(1);
  showFrom(t);
}

bool Movement::continuousWait() {
  k_.status.refresh();
  for (;;) {
    std::optional<Keystroke> k = k_.keys.waitKey(static_cast<unsigned>(scrollWait) * 3);
    if (!k) return true;
    uint8_t c = static_cast<uint8_t>(*k & 0xFF);
    uint8_t& delay = k_.opt.image()[OptionBlock::ScrollDelay];
    if (c == KeyPlus) {
      delay = static_cast<uint8_t>(delay - 5);
      scrollWait = static_cast<uint8_t>(scrollWait - 5);
    } else if (c == KeyMinus) {
      delay = static_cast<uint8_t>(delay + 5);
      scrollWait = static_cast<uint8_t>(scrollWait + 5);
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
      k_.status.drawStatus();
      return;
    }
    if (!k_.opt.mode(OptionBlock::ContinuousScroll) || !continuousWait()) break;
  }
  k_.status.refresh();
}

void Movement::lineDown() {
  const WindowGeometry& w = k_.screen.win;
  repeatLineStep([&] {
    if (top >= k_.buffer.lastLine) {
      bottomOfFile();
      return Step::Shown;
    }
    current = top + static_cast<uint32_t>(w.textRows());
    k_.screen.scrollTextUp(1);
    k_.draw.rowCounter = w.lastTextRow();
    if (k_.draw.drawLine()) {
      endMessage();
      return Step::AtEnd;
    }
    return Step::Moved;
  });
}

void Movement::lineUp() {
  const WindowGeometry& w = k_.screen.win;
  repeatLineStep([&] {
    if (top <= 1) {
      topMessage();
      return Step::AtEnd;
    }
    k_.screen.scrollTextDown(1);
    current = top - 1;
    k_.draw.rowCounter = w.firstTextRow();
    k_.draw.drawLine();
    bottom -= 1;
    current = bottom;
    if (bottom > k_.buffer.lastLine) {
      endMessage();
      return Step::AtEnd;
    }
    return Step::Moved;
  });
}

void Movement::topOfFile() {
  k_.search.foundLine = 0;
  showFrom(1);
}

void Movement::bottomOfFile() {
  FileBuffer& b = k_.buffer;
  messageShown = false;
  if (bottom >= b.lastLine) {
    endMessage();
    return;
  }
  if (b.lastLine == line::EndUnknown) b.skipToLastFilled();
  while (b.lastLine == line::EndUnknown) {
    ++b.currentBlock;
    if (b.loadBlock(b.currentBlock) == 0 && b.lastLine == line::EndUnknown) break;
  }
  if (b.lastDataBlock != 0 && b.lastDataBlock != b.currentBlock) {
    b.currentBlock = b.lastDataBlock;
    b.loadBlock(b.currentBlock);
  }
  bottom = current = top = b.lastLine;
  uint32_t step = pageLines();
  LineNo from = b.lastLine.value() > step ? LineNo(b.lastLine - step) : LineNo(0);
  showFrom(from + 1);
}

void Movement::skipForward() {
  std::optional<uint32_t> n = k_.prompts.askNumber("# lines? ");
  if (!n) return;
  showFrom(current + *n - static_cast<uint32_t>(k_.screen.win.textRows()) + 1);
}

void Movement::skipBack() {
  std::optional<uint32_t> n = k_.prompts.askNumber("# lines? ");
  if (!n) return;
  LineNo want(*n);
  showFrom(top.value() > want.value() ? LineNo(top - want.value()) : LineNo(1));
}

void Movement::goToLine() {
  std::optional<uint32_t> n = k_.prompts.askNumber("Line #?  ");
  if (!n) return;
  LineNo l(*n);
  if (l == 0) {
    redisplay();
    return;
  }
  showFrom(l);
}

void Movement::switchHex() {
  OptionBlock& o = k_.opt;
  FileBuffer& b = k_.buffer;
  if (!o.view(OptionBlock::HexMode)) {
    // The text line just above the window, as a file offset.
    hexReturnLine = top;
    current = top <= 1 ? LineNo(1) : LineNo(top - 1);
    uint32_t offset = b.locate() ? b.fileOffsetOfLocated() : b.desc.start;
    o.setView(OptionBlock::HexMode, true);
    o.setWord(OptionBlock::ScrollStep, 24);
    b.reset();
    if (o.mode(OptionBlock::Preloading)) b.preload();
    showFrom(LineNo(offset / 16 + 1));
    return;
  }
  o.setView(OptionBlock::HexMode, false);
  o.setWord(OptionBlock::ScrollStep, 10);
  b.reset();
  if (o.mode(OptionBlock::Preloading)) b.preload();
  showFrom(hexReturnLine);
}

void Movement::toggleContinuous() {
  k_.opt.flipFlag(OptionBlock::ModeFlags, OptionBlock::ContinuousScroll);
  k_.status.refresh();
}


}  // namespace kelp

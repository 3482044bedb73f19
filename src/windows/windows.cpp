#include "windows/windows.h"

#include <algorithm>

#include "core/text.h"
#include "platform/cp437.h"

namespace kelp {

void Windows::oneWindow() {
  const int width = screen_.window().width;
  screen_.twoWindows = false;
  WindowGeometry w;
  w.promptRow = screen_.rowsKept;
  w.width = screen_.cols();
  screen_.setWindow(w);
  opt_.setByte(OptionBlock::TextColour, opt_.byte(OptionBlock::Window1Colour));
  roster_.applyWindowFields(0);
  if (w.width != width) rebuildWrapped();
}

void Windows::toggleMode() {
  // A mode change blanks the screen, window 1's picture with it: the new
  // mode starts with one window.
  if (screen_.twoWindows) oneWindow();
  if (screen_.window().promptRow == 25)
    screen_.setTallMode();
  else
    screen_.setRows(25);
  // Every file comes back in the rows of the mode in force.
  roster_.applyWindowFields(0);
  move_.redisplay();
}

void Windows::toggleSplit() {
  if (screen_.twoWindows) {
    oneWindow();
    move_.redisplay();
    return;
  }
  screen_.twoWindows = true;
  const WindowGeometry& w = screen_.window();
  screen_.writeText(w.promptRow, w.left + 1, SplitPrompt.substr(0, static_cast<size_t>(std::max(0, w.width))),
                    opt_.statusColour());
  const int p = w.promptRow;
  std::optional<ScreenCell> at =
      chooser_.choose(ScreenCell{(p - 1) / 2, 0}, ChooserLimits{p - 2, screen_.cols() - 2});
  if (!at) {
    oneWindow();
    move_.redisplay();
    return;
  }
  split(*at);
}

void Windows::split(ScreenCell at) {
  const int r = at.row, c = at.col;
  WindowGeometry w1 = screen_.window();
  // The path in the screen's characters, as the status line shows it.
  ColumnText path = roster_.shownPath();
  path.resize(static_cast<size_t>(std::max(0, w1.width)));
  path.write(screen_.console(), w1.promptRow - 1, w1.left, opt_.statusColour());
  if (c != 0) w1.width = c;
  if (r != 0) w1.promptRow = r + 1;
  w1.number = 1;

  WindowGeometry w2;
  w2.left = c;
  w2.width = screen_.cols() - c;
  w2.statusRow = r + 1;
  w2.promptRow = screen_.rowsKept;
  w2.number = 2;
  screen_.setWindow(w2);
  opt_.setByte(OptionBlock::TextColour, opt_.byte(OptionBlock::Window2Colour));
  roster_.applyWindowFields(0);
  roster_.setCurrentWindow(w1);
  rebuildWrapped();
  move_.redisplay();
}

bool Windows::resizeWaiting() {
  if (!newSize_) newSize_ = events_.takeResize();
  return newSize_.has_value();
}

bool Windows::takeResize() {
  if (!resizeWaiting()) return false;
  const TerminalSize size = *newSize_;
  newSize_.reset();
  Console& con = screen_.console();
  const int rows = con.rows(), cols = con.cols(), width = screen_.window().width;
  con.resize(size.rows, size.cols);
  if (con.rows() == rows && con.cols() == cols) return false;
  screen_.readMode();
  oneWindow();
  if (con.cols() != width) rebuildWrapped();
  return true;
}

// Wrapped lines are as wide as their window: built again for the new one.
void Windows::rebuildWrapped() {
  if (opt_.view(OptionBlock::Wrap)) buffer_.reset();
}

}  // namespace kelp

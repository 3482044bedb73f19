// Screen output: the owner of the window geometry in force (the active
// window), and the few output operations everything is drawn with.
// Positions count from 1.
#pragma once
#include <cstdint>
#include <string_view>

#include "core/options.h"
#include "display/window.h"
#include "platform/console.h"

namespace kelp {

class Screen {
 public:
  Screen(Console& console, OptionBlock& options) : console_(console), opt_(options) {}

  // Read the mode in force and make the single window cover the screen.
  void readMode();
  // 50 rows, or 43 where 50 is refused; back to 25. The active window's
  // prompt row follows the rows read back.
  void setTallMode();
  void setRows(int n);
  int rows() const { return console_.rows(); }
  int cols() const { return console_.cols(); }

  // Write a run of characters with one attribute; cut at the screen's right
  // edge, nothing clips to the window.
  void writeText(int row, int col, const uint8_t* text, size_t len, uint8_t attr);
  void writeText(int row, int col, std::string_view text, uint8_t attr) {
    writeText(row, col, reinterpret_cast<const uint8_t*>(text.data()), text.size(), attr);
  }
  // Scroll the text rows of the window; n = 0 clears them.
  void scrollTextUp(int n);
  void scrollTextDown(int n);
  void clearWindow();
  void clearForHelp();
  void placeCursor(int row, int col) { console_.setCursor(row - 1, col - 1); }
  void blockCursor();

  Cell fillCell() const { return Cell{opt_.fillChar(), opt_.textColour()}; }

  // The active window: what drawing, the status and prompt lines, the
  // prompts and the search place their output by.
  const WindowGeometry& window() const { return win_; }
  // Another window becomes the active one (a roster entry's, or a split).
  void setWindow(const WindowGeometry& w) { win_ = w; }

  // The right edge (column, from 1) of the window's scroll and clear areas.
  int rightEdge() const { return win_.left == 0 ? win_.width : cols(); }

  static uint8_t reversed(uint8_t a) {
    return static_cast<uint8_t>(((a << 4) | (a >> 4)) & 0x7F);
  }
  static uint8_t highlight(uint8_t a) { return static_cast<uint8_t>(reversed(a) | 0x08); }
  static uint8_t foregroundStep(uint8_t a) {
    return static_cast<uint8_t>((a & 0xF0) | ((a + 1) & 0x0F));
  }
  static uint8_t backgroundStep(uint8_t a, bool bright) {
    uint8_t b = static_cast<uint8_t>(a + 0x10);
    return bright ? b : static_cast<uint8_t>(b & 0x7F);
  }

  Console& console() { return console_; }

  int rowsKept = 25;
  bool modeSwitched = false;
  bool twoWindows = false;

 private:
  void afterModeChange();
  Console& console_;
  OptionBlock& opt_;
  WindowGeometry win_;
};

}  // namespace kelp

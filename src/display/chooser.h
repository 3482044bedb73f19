// The block-cursor chooser: the user moves a tall block cursor over the
// screen and picks a cell with Enter. Splitting the screen, picking a name
// off an archive's contents and picking a telephone number all use it, each
// from its own starting cell and within its own last row.
#pragma once
#include <optional>

#include "input/key_queue.h"
#include "platform/console.h"

namespace kelp {

// A cell of the screen, counted from 0.
struct ScreenCell {
  int row = 0;
  int col = 0;
  bool operator==(const ScreenCell&) const = default;
};

struct ChooserLimits {
  int lastRow = 23;   // Up/Down stay within rows 0..lastRow; End goes here
  int tabLimit = 79;  // Tab moves eight columns only when the result is at most this
};

class Chooser {
 public:
  Chooser(Console& console, KeyQueue& keys) : console_(console), keys_(keys) {}

  // Moves the cursor from start until Enter (the cell) or Esc (nothing).
  // Left/Right stay on the screen's columns; shift-Tab moves eight columns
  // left when that stays on the screen; Home goes to row 0. Other keys are
  // ignored. The cursor's shape is the block meanwhile, and the shape it had
  // comes back on Enter and Esc.
  std::optional<ScreenCell> choose(ScreenCell start, ChooserLimits limits);

 private:
  Console& console_;
  KeyQueue& keys_;
};

}  // namespace kelp

// Where the view stands in the file: the current line, the one located and
// drawn next, and the window's top and bottom lines as the last drawing left
// them; and where the found text is. Loading blocks, drawing, movement,
// search and output all read and move these.
#pragma once
#include <cstdint>

#include "core/lineno.h"

namespace kelp {

struct ViewLines {
  LineNo current;
  LineNo top;
  LineNo bottom;
};

struct FoundText {
  LineNo line;              // 0: nothing found
  uint16_t column = 0;      // where the match starts in the line's record
  uint16_t length = 0;      // record positions the match covers (the highlight)
  // The columns where the match is shown: the record positions, unless the
  // line is shown as UTF-8 characters.
  uint16_t shownColumn = 0;
  uint16_t shownWidth = 0;
};

}  // namespace kelp

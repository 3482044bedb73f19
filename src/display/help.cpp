#include "display/help.h"

#include "platform/keys.h"

namespace kelp {

Keystroke showHelpPage(Screen& s, const OptionBlock& o, KeyQueue& keys, const HelpPage& page) {
  const WindowGeometry& w = s.window();
  s.clearForHelp();
  s.writeText(w.statusRow, w.left + AboutColumn, aboutText(), o.statusColour());
  for (const HelpPiece& row : helpRows(page))
    s.writeText(w.statusRow + row.row, w.left + row.col, row.text, o.textColour());
  s.placeCursor(w.promptRow, page.cursorCol);
  return keys.getKey();
}

void showViewerHelp(Screen& s, const OptionBlock& o, KeyQueue& keys) {
  Keystroke key = showHelpPage(s, o, keys, viewerHelpPage1());
  if (charCode(key) != charCode(Esc)) showHelpPage(s, o, keys, viewerHelpPage2());
}

}  // namespace kelp

#include "display/help.h"

#include "core/kelp.h"
#include "platform/keys.h"

namespace kelp {

Keystroke showHelpPage(Kelp& k, const HelpPage& page) {
  Screen& s = k.screen;
  const WindowGeometry& w = s.win;
  s.clearForHelp();
  s.writeText(w.statusRow, w.left + AboutColumn, aboutText(), k.opt.statusColour());
  for (const HelpPiece& row : helpRows(page))
    s.writeText(w.statusRow + row.row, w.left + row.col, row.text, k.opt.textColour());
  s.placeCursor(w.promptRow, page.cursorCol);
  return k.keys.getKey();
}

void showViewerHelp(Kelp& k) {
  Keystroke key = showHelpPage(k, viewerHelpPage1());
  if (charCode(key) != charCode(Esc)) showHelpPage(k, viewerHelpPage2());
  k.move.redisplay();
}

}  // namespace kelp

#include "display/help.h"

#include "platform/keys.h"

namespace kelp {

Keystroke showHelpPage(Screen& s, const OptionBlock& o, KeyQueue& keys, const HelpPage& page,
                       ResizeSource* resize) {
  const WindowGeometry& w = s.window();
  for (;;) {
    s.clearForHelp();
    // The rows run to the screen's edges, over a window beside or below this
    // one, so that help can be read in a narrow or short window; the other
    // window is drawn again when it is shown.
    s.writeText(w.statusRow, w.left + AboutColumn, aboutText(), o.statusColour());
    for (const HelpPiece& row : helpRows(page))
      s.writeText(w.statusRow + row.row, w.left + row.col, row.text, o.textColour());
    // The page's cursor column counts on the screen, not in the window.
    s.placeCursor(w.promptRow, page.cursorCol);
    if (std::optional<Keystroke> key = keyOrResize(keys, resize)) return *key;
    resize->takeResize();
  }
}

void showViewerHelp(Screen& s, const OptionBlock& o, KeyQueue& keys, ResizeSource* resize) {
  Keystroke key = showHelpPage(s, o, keys, viewerHelpPage1(), resize);
  if (charCode(key) != charCode(Esc)) showHelpPage(s, o, keys, viewerHelpPage2(), resize);
}

}  // namespace kelp

#include "display/help.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/keys.h"

namespace kelp {

Keystroke showHelpPage(Screen& s, const OptionBlock& o, KeyQueue& keys, const HelpPage& page,
                       ResizeSource* resize) {
  const WindowGeometry& w = s.window();
  for (;;) {
    s.clearForHelp();
    // Every piece is cut at the window's right edge: a window beside it keeps its picture.
    auto room = [&](int col) { return static_cast<size_t>(std::max(0, w.width - col + 1)); };
    const std::string about = aboutText();
    s.writeText(w.statusRow, w.left + AboutColumn, std::string_view(about).substr(0, room(AboutColumn)),
                o.statusColour());
    for (const HelpPiece& row : helpRows(page)) {
      // Rows below the window's prompt row are not the window's.
      if (w.statusRow + row.row > w.promptRow) continue;
      s.writeText(w.statusRow + row.row, w.left + row.col, std::string_view(row.text).substr(0, room(row.col)),
                  o.textColour());
    }
    s.placeCursor(w.promptRow, w.left + page.cursorCol);
    if (std::optional<Keystroke> key = keyOrResize(keys, resize)) return *key;
    resize->takeResize();
  }
}

void showViewerHelp(Screen& s, const OptionBlock& o, KeyQueue& keys, ResizeSource* resize) {
  Keystroke key = showHelpPage(s, o, keys, viewerHelpPage1(), resize);
  if (charCode(key) != charCode(Esc)) showHelpPage(s, o, keys, viewerHelpPage2(), resize);
}

}  // namespace kelp

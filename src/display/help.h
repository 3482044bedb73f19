// The help pages shown over the active window.
#pragma once
#include "display/help_text.h"
#include "platform/keyboard.h"

namespace kelp {

class Kelp;

// Show one page and return the key that was pressed.
Keystroke showHelpPage(Kelp& k, const HelpPage& page);
// F1, H, ?: page 1, then page 2 unless Esc; then the file again.
void showViewerHelp(Kelp& k);

}  // namespace kelp

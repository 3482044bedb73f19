// The help pages shown over the active window.
#pragma once
#include "core/options.h"
#include "display/help_text.h"
#include "display/resize.h"
#include "display/screen.h"
#include "input/key_queue.h"

namespace kelp {

// Show one page and return the key that was pressed. A new terminal size
// meanwhile is taken and the page drawn again for it.
Keystroke showHelpPage(Screen& screen, const OptionBlock& options, KeyQueue& keys, const HelpPage& page,
                       ResizeSource* resize = nullptr);
// F1, H, ?: page 1, then page 2 unless Esc. The viewer shows the file again.
void showViewerHelp(Screen& screen, const OptionBlock& options, KeyQueue& keys, ResizeSource* resize = nullptr);

}  // namespace kelp

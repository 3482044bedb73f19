// Screen modes and two windows over the roster's files: alt-E between 25
// rows and the tall mode, alt-W to split the screen and join it again,
// ctrl-V between the windows, and the terminal's new size taken as one
// window over the whole screen.
#pragma once
#include <optional>

#include "core/options.h"
#include "display/chooser.h"
#include "display/resize.h"
#include "display/screen.h"
#include "file/file_buffer.h"
#include "file/movement.h"
#include "file/roster.h"
#include "input/key_queue.h"
#include "platform/terminal_events.h"

namespace kelp {

class Windows : public ResizeSource {
 public:
  static constexpr std::string_view SplitPrompt = "Move cursor, press ENTER to set";

  Windows(TerminalEvents& events, KeyQueue& keys, Screen& screen, OptionBlock& options, FileBuffer& buffer,
          Movement& move, Roster& roster)
      : events_(events), screen_(screen), opt_(options), buffer_(buffer), move_(move), roster_(roster),
        chooser_(screen.console(), keys) {}

  // alt-E: the tall mode from 25 rows, else 25 rows; the file shown again.
  void toggleMode();
  // alt-W: two windows on (the split chooser) or off.
  void toggleSplit();
  // ctrl-V.
  void switchWindow() { roster_.windowSwitch(); }

  bool resizeWaiting() override;
  bool takeResize() override;

 private:
  // One window over the whole screen, for every roster entry.
  void oneWindow();
  void split(ScreenCell at);
  void rebuildWrapped();

  TerminalEvents& events_;
  Screen& screen_;
  OptionBlock& opt_;
  FileBuffer& buffer_;
  Movement& move_;
  Roster& roster_;
  Chooser chooser_;
  std::optional<TerminalSize> newSize_;
};

}  // namespace kelp

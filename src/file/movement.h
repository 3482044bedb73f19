// Line numbers and movement: the window's top and bottom lines, the paging
// loop that fills it, and the movement commands.
#pragma once
#include <cstdint>
#include <functional>

#include "core/lineno.h"
#include "core/options.h"
#include "core/run_state.h"
#include "core/view_lines.h"
#include "display/draw_line.h"
#include "display/resize.h"
#include "display/screen.h"
#include "display/status_line.h"
#include "file/file_buffer.h"
#include "input/key_queue.h"
#include "input/prompts.h"

namespace kelp {

class Movement {
 public:
  // Moves the lines of the view; continuous scrolling waits run state's
  // scroll wait and "+" and "-" change the option block's scroll delay.
  Movement(Screen& screen, OptionBlock& options, RunState& rs, KeyQueue& keys, FileBuffer& buffer,
           ViewLines& lines, Drawer& draw, StatusLine& status, Prompts& prompts)
      : screen_(screen), opt_(options), rs_(rs), keys_(keys), buffer_(buffer), lines_(lines),
        draw_(draw), status_(status), prompts_(prompts) {}

  // Show from line L: the window filled from L, then the viewer's refresh.
  void showFrom(LineNo l);
  void redisplay() { showFrom(lines_.top); }
  // After a reset: shown from L, preloaded first when preloading is on or
  // the data may wait; such data shows its first screen as soon as its
  // lines are in (or it pauses), without waiting for a key.
  void showAfterReset(LineNo l);
  void pagingLoop();

  void nextPage();
  void previousPage();
  void lineDown();
  void lineUp();
  // Home (the viewer forgets the found line first).
  void topOfFile();
  void bottomOfFile();
  void skipForward();
  void skipBack();
  void goToLine();
  void switchHex();
  void toggleContinuous();
  // Past the end of what was read (End, PgDn on the last page, Down at the
  // end, a search): ReadOn when reading goes on there (a pipe's end for now,
  // a file that has grown since); Restarted when the file shrank below what
  // was read, so it was started again and shown from the same top line.
  enum class PastEnd { AtEnd, ReadOn, Restarted };
  PastEnd passEnd();
  // To the end, then on reading there as lines come, as tail -f does, with
  // the activity word "Following", until a key (taken, and not carried out).
  // A new terminal size is drawn again meanwhile.
  void follow(ResizeSource* resize);

  LineNo hexReturnLine{1};
  bool messageShown = false;  // the paging loop wrote a message

 private:
  // What one line step did: moved, met an end (its message is shown), or
  // handed over to a command that showed the window itself.
  enum class Step { Moved, AtEnd, Shown };
  // A line step, repeated by itself while continuous scrolling is on.
  void repeatLineStep(const std::function<Step()>& step);
  bool continuousWait();  // true: go on repeating
  void endMessage();
  void topMessage();
  // With preloading on: the whole file read, then shown from L; a key
  // stops the rest of the preload of data that may wait.
  void preloadAndShow(LineNo l);
  uint32_t pageLines() const;
  // The window's last page, ending with the file's last line (known).
  void showLastPage();
  // Reading forward to the end, then its last page.
  void readToEndAndShow();

  Screen& screen_;
  OptionBlock& opt_;
  RunState& rs_;
  KeyQueue& keys_;
  FileBuffer& buffer_;
  ViewLines& lines_;
  Drawer& draw_;
  StatusLine& status_;
  Prompts& prompts_;
};

}  // namespace kelp

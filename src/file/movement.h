// Line numbers and movement: the window's top and bottom lines, the paging
// loop that fills it, and the movement commands.
#pragma once
#include <cstdint>
#include <functional>

#include "core/lineno.h"

namespace kelp {

class Kelp;

class Movement {
 public:
  explicit Movement(Kelp& k) : k_(k) {}

  // Show from line L: the window filled from L, then the viewer's refresh.
  void showFrom(LineNo l);
  void redisplay() { showFrom(top); }
  void pagingLoop();

  void nextPage();
  void previousPage();
  void lineDown();
  void lineUp();
  void topOfFile();
  void bottomOfFile();
  void skipForward();
  void skipBack();
  void goToLine();
  void switchHex();
  void toggleContinuous();


  LineNo current;
  LineNo top;
  LineNo bottom;
  uint8_t scrollWait = 0xFF;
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
  uint32_t pageLines() const;

  Kelp& k_;
};

}  // namespace kelp

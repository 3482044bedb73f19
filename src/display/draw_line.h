// Drawing one line record on the window: the only place line text leaves
// the program, so it also feeds the printer and the output file.
#pragma once
#include <cstdint>

namespace kelp {

class Kelp;

class Drawer {
 public:
  explicit Drawer(Kelp& k) : k_(k) {}

  // Clear the window and draw its status and prompt lines.
  void prepareWindow();
  // Draw the current line at the row counter; true when the end of the file
  // was reached.
  bool drawLine();

  int rowCounter = 2;

 private:
  Kelp& k_;
};

}  // namespace kelp

// The window geometry: where a viewer window lies on the screen. One is in
// force at a time, the active window's, held by the screen; a copy goes with
// every roster entry so that a file comes back in its own window.
#pragma once

namespace kelp {

struct WindowGeometry {
  int statusRow = 1;   // S
  int promptRow = 25;  // P
  int left = 0;        // L: columns left of the window
  int width = 80;      // W
  int number = 1;      // window 1 or 2
  int firstTextRow() const { return statusRow + 1; }
  int lastTextRow() const { return promptRow - 1; }
  int textRows() const { return promptRow - statusRow - 1; }
  bool operator==(const WindowGeometry&) const = default;
};

}  // namespace kelp

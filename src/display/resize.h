// A new terminal size waits to be taken where a whole screen is drawn again
// (the viewer, the file menu, a help page); the program implements it.
#pragma once
#include <optional>

#include "input/key_queue.h"

namespace kelp {

class ResizeSource {
 public:
  virtual bool resizeWaiting() = 0;
  // The screen takes the new size, with one window; false when its size
  // stayed as it was (nothing needs drawing again).
  virtual bool takeResize() = 0;

 protected:
  ~ResizeSource() = default;
};

// A key, or nothing when a new size came first (it is not taken yet).
inline std::optional<Keystroke> keyOrResize(KeyQueue& keys, ResizeSource* resize) {
  if (resize == nullptr) return keys.getKey();
  return keys.getKeyUnless([resize] { return resize->resizeWaiting(); });
}

}  // namespace kelp

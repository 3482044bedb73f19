// Run-time state that is never saved, initialised at every start.
#pragma once
#include <cstdint>

#include "core/command.h"
#include "core/lineno.h"

namespace kelp {

struct RunState {
  bool screenSaved = false;
  bool pipedInput = false;
  bool beginAtEnd = false;
  bool followAtStart = false;  // "/G": the first file is followed as it grows
  bool dirSwitch = false;
  bool menuReturn = false;
  bool fileShown = false;
  bool contentsFile = false;
  bool extractFile = false;
  bool menuActive = false;
  LineNo startLine;
  Command lastCommand = Command::Unassigned;
  bool pipeTaken = false;  // standard input is viewed once
  bool firstFile = true;  // the first file shown starts at the start line
  bool multiFileSearch = false;  // the search goes on into the following files
  bool searching = false;        // a search is reading: blocks load as "Looking"
  uint8_t scrollWait = 0xFF;     // continuous scrolling's wait, in 3 ms steps
  // UTF-8 text: a well-formed sequence is one character, names and typed
  // text are UTF-8; otherwise every byte is a code-page glyph (classic).
  bool utf8Text = false;
  // Colour escapes and overstrike shown as colours: with UTF-8 text unless
  // "/A", "/A-" or the key that flips them said otherwise.
  enum class Colours : uint8_t { WithTextMode, On, Off };
  Colours colours = Colours::WithTextMode;
  bool coloursShown() const { return colours == Colours::On || (colours == Colours::WithTextMode && utf8Text); }
};

}  // namespace kelp

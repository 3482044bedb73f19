// Drawing one line record on the window: the only place line text leaves
// the program, so it also feeds the printer and the output file.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/options.h"
#include "core/view_lines.h"
#include "display/screen.h"
#include "display/status_line.h"
#include "file/file_buffer.h"
#include "output/marks.h"

namespace kelp {

// Where a drawn line's text also goes: the printer, the output file.
class LineEcho {
 public:
  // The echo is on: drawn lines go to it.
  virtual bool echoing() const = 0;
  virtual void echoLine(const uint8_t* text, uint16_t len) = 0;
  // A write failed: a run through the marked range stops.
  virtual bool failed() const { return false; }
  // A page of a run through the marked range is drawn and about to give
  // way to the next, or the run ends: what was gathered goes out now, so a
  // failure shows over the page it belongs to.
  virtual void pageDone() {}

 protected:
  ~LineEcho() = default;
};

class Drawer {
 public:
  // Draws the current line of lines and sets the window's top and bottom
  // lines as it goes; the found text and the marked range are drawn in
  // their colours.
  Drawer(Screen& screen, const OptionBlock& options, FileBuffer& buffer, ViewLines& lines,
         const Marks& marks, const FoundText& found, StatusLine& status)
      : screen_(screen), opt_(options), buffer_(buffer), lines_(lines), marks_(marks), found_(found),
        status_(status) {}
  // Drawn lines go to echo too while it is on (wired once, in this order).
  void echoTo(LineEcho& echo) { echoes_.push_back(&echo); }

  // Clear the window and draw its status and prompt lines.
  void prepareWindow();
  // Draw the current line at the row counter; true when the end of the file
  // was reached.
  bool drawLine();

  int rowCounter = 2;

 private:
  void drawCharacters(const uint8_t* text, uint16_t len, int col, int offset, int room, uint8_t attr,
                      std::optional<uint8_t> foundAttr, std::span<const StyleRun> styles);
  void drawStyledBytes(const uint8_t* text, uint16_t len, int col, int offset, int room,
                       std::span<const StyleRun> styles);

  Screen& screen_;
  const OptionBlock& opt_;
  FileBuffer& buffer_;
  ViewLines& lines_;
  const Marks& marks_;
  const FoundText& found_;
  StatusLine& status_;
  std::vector<LineEcho*> echoes_;
};

}  // namespace kelp

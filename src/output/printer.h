// Printing: lines echoed to the printer device as they are drawn.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/view_lines.h"
#include "display/draw_line.h"
#include "display/screen.h"
#include "display/status_line.h"
#include "file/file_buffer.h"
#include "file/movement.h"
#include "input/key_queue.h"
#include "output/marks.h"
#include "platform/platform.h"

namespace kelp {

class Printer : public LineEcho {
 public:
  Printer(Platform platform, const OptionBlock& options, KeyQueue& keys, Screen& screen, FileBuffer& buffer,
          ViewLines& lines, Movement& move, Drawer& draw, Marks& marks, StatusLine& status)
      : p_(platform), opt_(options), keys_(keys), screen_(screen), buffer_(buffer), lines_(lines), move_(move),
        draw_(draw), marks_(marks), status_(status) {}

  void toggle();        // P, alt-P
  void printFile();     // ctrl-P
  void closeDevice();   // ctrl-F
  // Draw line's echo of one record: a waiting keystroke is discarded and
  // stops the echo instead.
  bool echoing() const override { return echo; }
  void echoLine(const uint8_t* text, uint16_t len) override;
  // The run through the marked range, shared with copy to file, page by
  // page on the screen. False when a write of target (the output file)
  // failed: the run stops there and the marked range is kept.
  bool outputMarkedRange(LineEcho& target);
  bool open();
  // The gathered lines are written before the device closes.
  void close();
  // Write the lines gathered for the device. A key typed while the device
  // makes it wait stops the printing: the rest is lost and echo goes off;
  // the key is left waiting for the caller. True when a key stopped it.
  bool flush();
  // Before the viewer reads a command key: the lines go out, and a key that
  // stopped them is discarded, as between lines.
  void flushBeforeKey();

  // The host path the printer device name opens.
  std::string devicePath() const;

  bool echo = false;
  int handle = 0;

 private:
  // A waiting keystroke is read and thrown away.
  bool discardWaitingKey();
  // Lines are gathered and written in pieces of about this size.
  static constexpr size_t PieceSize = 32 * 1024;
  std::vector<uint8_t> pending_;
  Platform p_;
  const OptionBlock& opt_;
  KeyQueue& keys_;
  Screen& screen_;
  FileBuffer& buffer_;
  ViewLines& lines_;
  Movement& move_;
  Drawer& draw_;
  Marks& marks_;
  StatusLine& status_;
};

}  // namespace kelp

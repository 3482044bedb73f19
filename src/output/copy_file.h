// Copy and append to file: the marked lines, or the found line, added to the
// end of a text file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/view_lines.h"
#include "display/draw_line.h"
#include "display/screen.h"
#include "file/file_buffer.h"
#include "file/movement.h"
#include "file/roster.h"
#include "input/key_queue.h"
#include "input/prompts.h"
#include "output/marks.h"
#include "output/printer.h"
#include "platform/platform.h"

namespace kelp {

class CopyFile : public LineEcho {
 public:
  // The "New file: " record: 63 characters and the key that ends them.
  static constexpr uint8_t NameMaximum = 64;

  // The name typed goes through the roster's current specification; the
  // marked range is written by the printer's run through it.
  CopyFile(Platform platform, KeyQueue& keys, Screen& screen, FileBuffer& buffer, ViewLines& lines,
           const FoundText& found, Movement& move, Marks& marks, Prompts& prompts, Printer& printer, Roster& roster)
      : p_(platform), keys_(keys), screen_(screen), buffer_(buffer), lines_(lines), found_(found), move_(move),
        marks_(marks), prompts_(prompts), printer_(printer), roster_(roster) {}

  void copyToFile(bool append);  // alt-D (false), alt-O (true)
  // Draw line's echo of one record; false when the write failed (the copy
  // then stops: active goes off and failed() is true).
  bool writeLine(const uint8_t* text, uint16_t len);
  bool echoing() const override { return active; }
  void echoLine(const uint8_t* text, uint16_t len) override { writeLine(text, len); }
  bool failed() const override { return failed_; }
  void pageDone() override { flush(); }

  bool active = false;  // the copy-to-file flag
  int handle = 0;
  bool named = false;
  std::string name;

 private:
  enum class Named { Yes, Cancelled, Invalid };
  Named askName();
  bool openOutput();
  void writeFoundLine();
  bool write(const uint8_t* bytes, size_t n);
  // Write what is gathered; false (and failed) when the write failed or
  // fell short, or a key ended a wait for the file (a FIFO, a device).
  bool flush();
  void reportAt10(const std::string& text);
  void writeFailed();
  void finish();

  Platform p_;
  KeyQueue& keys_;
  Screen& screen_;
  FileBuffer& buffer_;
  ViewLines& lines_;
  const FoundText& found_;
  Movement& move_;
  Marks& marks_;
  Prompts& prompts_;
  Printer& printer_;
  Roster& roster_;
  bool failed_ = false;
  // Lines are gathered and written in pieces of about this size.
  static constexpr size_t PieceSize = 64 * 1024;
  std::vector<uint8_t> pending_;
};

}  // namespace kelp

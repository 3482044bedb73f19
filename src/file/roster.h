// The file roster: every file shown so far with its place, the wildcard
// search that finds further matches, and the commands that move between
// files.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/lineno.h"
#include "core/options.h"
#include "core/run_state.h"
#include "core/view_lines.h"
#include "display/screen.h"
#include "display/shown_text.h"
#include "display/window.h"
#include "file/file_buffer.h"
#include "file/movement.h"
#include "input/prompts.h"
#include "output/marks.h"
#include "platform/platform.h"

namespace kelp {

// The specifications of the command line, taken one at a time into the
// roster's current specification; false when there is none left.
class SpecificationSource {
 public:
  virtual bool takeNextSpecification() = 0;

 protected:
  ~SpecificationSource() = default;
};

struct RosterEntry {
  std::string path;
  LineNo top;
  WindowGeometry window;  // left offset, width, status and prompt rows, number
};

class Roster {
 public:
  static constexpr size_t Capacity = 32;

  Roster(Platform platform, OptionBlock& options, RunState& rs, Screen& screen, FileBuffer& buffer,
         ViewLines& lines, Movement& move, Marks& marks, Prompts& prompts, SpecificationSource& specs)
      : p_(platform), opt_(options), rs_(rs), screen_(screen), buffer_(buffer), lines_(lines), move_(move),
        marks_(marks), prompts_(prompts), specs_(specs) {}

  // Open the current specification as the new current file and show it.
  // False when it failed (the error is reported, or the menu takes over).
  bool openSpecification();
  // Open the current path as the file handle and read its date and time;
  // returns the system's error code, 0 when it opened.
  uint16_t openCurrentPath();
  void measureSize();
  void addToRoster();
  void saveTopLine();
  void restoreEntry(size_t e);
  void nextFile();
  void previousFile();
  void firstFile();
  void newFile();
  void windowSwitch();
  void applyWindowFields(size_t from);
  // The current entry keeps its file in a window other than the active one
  // (the screen was split under it), with that window's colour.
  void setCurrentWindow(const WindowGeometry& window);
  // Report an open failure as the viewer does (text at the cursor, beep).
  void reportOpenError(uint16_t code);

  static std::string errorText(uint16_t code);
  // The current path as the status line shows it.
  ColumnText shownPath() const { return shownPathText(currentPath, rs_.utf8Text); }
  static size_t baseNamePosition(std::string_view path);

  const std::vector<RosterEntry>& entries() const { return entries_; }
  size_t current() const { return current_; }
  bool empty() const { return entries_.empty(); }

  std::string currentSpec;  // the name or pattern being opened
  std::string currentPath;  // what is opened, stored and shown

 private:
  // What the first open failure before any file was shown does.
  [[noreturn]] void toDirectory();
  // A name with "*" or "?" in it that is itself an existing file.
  bool namesFileLiterally(const std::string& spec);
  void showOpened(LineNo from);

  Platform p_;
  OptionBlock& opt_;
  RunState& rs_;
  Screen& screen_;
  FileBuffer& buffer_;
  ViewLines& lines_;
  Movement& move_;
  Marks& marks_;
  Prompts& prompts_;
  SpecificationSource& specs_;
  std::vector<RosterEntry> entries_;
  size_t current_ = 0;
  DirSearch search_;
  size_t specBase_ = 0;
};

}  // namespace kelp

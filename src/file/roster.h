// The file roster: every file shown so far with its place, the wildcard
// search that finds further matches, and the commands that move between
// files.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/lineno.h"
#include "display/screen.h"
#include "platform/files.h"

namespace kelp {

class Kelp;

struct RosterEntry {
  std::string path;
  LineNo top;
  WindowGeometry window;  // left offset, width, status and prompt rows, number
  uint8_t textColour = 0;
};

class Roster {
 public:
  static constexpr size_t Capacity = 32;

  explicit Roster(Kelp& k) : k_(k) {}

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
  // Report an open failure as the viewer does (text at the cursor, beep).
  void reportOpenError(uint16_t code);

  static std::string errorText(uint16_t code);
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

  Kelp& k_;
  std::vector<RosterEntry> entries_;
  size_t current_ = 0;
  DirSearch search_;
  size_t specBase_ = 0;
};

}  // namespace kelp

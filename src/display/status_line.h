// The status line (or ruler) above a window's text rows and the prompt line
// below them: activity word, message field, keys or toggles area.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "core/lineno.h"
#include "core/options.h"
#include "display/screen.h"
#include "display/shown_text.h"
#include "platform/system.h"

namespace kelp {

namespace activity {
constexpr std::string_view Command = "Command\x10 ";
constexpr std::string_view Find = "Find   \x10 ";
constexpr std::string_view Scan = "Scan   \x10 ";
constexpr std::string_view Looking = "Looking  ";
constexpr std::string_view Reading = "Reading  ";
constexpr std::string_view Following = "Following";
constexpr std::string_view Blank = "         ";
}  // namespace activity

namespace message {
constexpr std::string_view TopOfFile = "   *** Top-of-file ***";
constexpr std::string_view EndOfFile = "   *** End-of-file ***";
constexpr std::string_view TooLarge = "* File is too large! *";
constexpr std::string_view NotFound = "*** Text not found ***";
constexpr std::string_view PrinterNotOnline = "PRINTER NOT ONLINE";
}  // namespace message

// What the status line shows of the file and the printer: the program
// gathers it from the subsystems that own it when the line is drawn.
struct StatusFigures {
  LineNo top;
  LineNo lastLine;
  uint64_t position = 0;  // where the percentage stands: just after the located line
  uint64_t fileSize = 0;
  PackedStamp stamp;
  std::string_view path;
  bool printerEcho = false;
  bool utf8Names = false;  // UTF-8 text: the path shown as the host has it
};

class StatusSource {
 public:
  virtual StatusFigures statusFigures() const = 0;

 protected:
  ~StatusSource() = default;
};

class StatusLine {
 public:
  StatusLine(Screen& screen, const OptionBlock& options, const StatusSource& source)
      : screen_(screen), opt_(options), source_(source) {}

  // The status line's text (at least 80 characters, before cutting), the
  // path in code-page letters.
  std::string statusText() const;
  std::string rulerText() const;
  std::string promptText(std::string_view activityWord) const;
  std::string toggleLetters() const;

  void drawStatus();
  void drawPrompt(std::string_view activityWord = activity::Command);
  void showActivity(std::string_view word);
  void showMessage(std::string_view text);
  void showMessage(std::string_view text, uint8_t attr);
  void clearMessage();
  void refresh() {
    drawStatus();
    drawPrompt();
  }

 private:
  static constexpr size_t kToggles = 11;
  // Everything before the path.
  std::string frameText(const StatusFigures& f) const;
  void frameInto(const StatusFigures& f, std::string& out) const;
  void promptInto(std::string_view activityWord, std::string& out) const;
  void putToggles(char* letters) const;  // kToggles letters

  Screen& screen_;
  const OptionBlock& opt_;
  const StatusSource& source_;
  std::string line_;  // the line being drawn, its room kept
  // The path as the status line last showed it, and the path it came from.
  bool shownPathValid_ = false;
  std::string shownPathOf_, shownPath_;
  bool columnPathValid_ = false;
  std::string columnPathOf_;
  ColumnText columnPath_;  // UTF-8 text: cut or padded to the room it had
};

}  // namespace kelp

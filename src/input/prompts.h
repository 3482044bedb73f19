// The prompt row's primitives: text at the cursor, the line editor, number
// questions, the pause and the beep.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/options.h"
#include "display/screen.h"
#include "display/shown_text.h"
#include "display/status_line.h"
#include "input/key_queue.h"
#include "platform/system.h"

namespace kelp {

// What the line editor fills: the typed text and the key that ended it.
struct InputRecord {
  uint8_t maximum = 0;
  uint8_t length = 0;
  std::string text;  // the characters typed (extended keys as zero bytes)
  bool escaped = false;  // ended by Esc, not by Enter
};

class Prompts {
 public:
  Prompts(Console& console, System& system, KeyQueue& keys, Screen& screen, const OptionBlock& options,
          StatusLine& status)
      : console_(console), system_(system), keys_(keys), screen_(screen), opt_(options), status_(status) {}

  // Standard output at the cursor (the console's teletype path).
  void writeText(std::string_view text);
  // A one-line text on the prompt row, cut or padded to the window width,
  // cursor at the window's column 10.
  void showPromptText(std::string_view text);
  void showPromptText(ColumnText text);
  // The line editor; returns the length (0 after Esc). In UTF-8 text the
  // record holds the UTF-8 typed, its length and maximum count characters,
  // and Backspace takes back a whole character.
  uint8_t editLine(InputRecord& rec);
  // UTF-8 text or classic text, as the program's mode says.
  void setTypedUtf8(bool on) { utf8_ = on; }
  bool typedUtf8() const { return utf8_; }
  // Text that holds a name, at the cursor as writeText puts it; in UTF-8
  // text its characters, cut at the row's end.
  void writeShown(const ColumnText& text);
  // Edit line, nothing when the answer is empty or Esc.
  std::optional<std::string> readAnswer(uint8_t maximum);
  // A number question in the activity word; nothing when cancelled (the
  // viewer then refreshes).
  // maxDigits: how long the answer may be.
  std::optional<uint64_t> askNumber(std::string_view question, uint8_t maxDigits = 9);
  // The leading digits of text; a number past line::Largest is taken as it.
  static uint64_t readNumber(std::string_view text);
  static constexpr uint8_t LineDigits = 20;  // any line number
  void pause();
  void beep();

 private:
  void echo(uint8_t code);
  int echoRoom() const;
  uint8_t editUtf8Line(InputRecord& rec);
  bool utf8_ = false;
  Console& console_;
  System& system_;
  KeyQueue& keys_;
  Screen& screen_;
  const OptionBlock& opt_;
  StatusLine& status_;
};

}  // namespace kelp

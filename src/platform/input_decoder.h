// Turns the bytes a terminal sends into PC keystrokes and mouse reports. Free
// of any terminal: the host input feeds it what it reads, tests feed it bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

namespace kelp {

// One xterm mouse report (SGR form, or the old X10 form).
struct MouseReport {
  enum class Button : uint8_t { Left, Middle, Right, None };
  Button button = Button::None;
  bool press = false;   // false: a release, or motion with no button held
  bool motion = false;  // the pointer moved (with or without a button held)
  int wheel = 0;        // -1 wheel up, +1 wheel down, 0 no wheel
  int col = 0;          // cell, from 0
  int row = 0;
  bool operator==(const MouseReport&) const = default;
};

struct InputEvent {
  enum class Kind : uint8_t { Key, Mouse };
  Kind kind = Kind::Key;
  Keystroke key = 0;
  MouseReport mouse;
  bool operator==(const InputEvent&) const = default;
};

class InputDecoder {
 public:
  // UTF-8 text: a typed character that is not ASCII reaches the program as
  // the keystrokes of its UTF-8 bytes (scan code 0, one byte each), as the
  // terminal sent it. Otherwise (classic text) it is the one keystroke of
  // the code-page letter that shows it, or nothing.
  void setTypedUtf8(bool on) { typedUtf8_ = on; }
  // Decode bytes; a sequence cut off at the end is held until more arrives.
  std::vector<InputEvent> feed(std::string_view bytes);
  // The same, the events appended to out: a reader that keeps its vector
  // allocates nothing a key.
  void feed(std::string_view bytes, std::vector<InputEvent>& out);
  // No byte came within the wait: a held lone ESC is the Esc key (two are
  // two), "ESC O" and "ESC [" are alt-O and "[", a string introducer alone
  // ("ESC ]", "ESC P", "ESC X", "ESC _", "ESC ^") is that alt key, and any
  // other partial sequence or string (one a C1 control began too) is dropped.
  std::vector<InputEvent> timeout();
  void timeout(std::vector<InputEvent>& out);
  // Bytes are held waiting for the rest of a sequence.
  bool pending() const { return state_ != State::Ground; }
  // Only an ESC is held (or two), or an ESC and a string introducer (the
  // cases the short Esc timeout is for: a key typed with alt is never
  // followed at once).
  bool pendingLoneEsc() const {
    return state_ == State::Esc || state_ == State::EscEsc ||
           (state_ == State::String && !stringStarted_ && !c1_);
  }

 private:
  // EscEsc: two ESCs, the second perhaps the start of a key sent with alt
  // (rxvt, the Linux console). LinuxFn: "ESC [ [", the console's F1 to F5.
  enum class State : uint8_t { Ground, Esc, EscEsc, Csi, Ss3, LinuxFn, Utf8, X10, String };

  void step(uint8_t b, std::vector<InputEvent>& out);
  void ground(uint8_t b, std::vector<InputEvent>& out);
  void afterEsc(uint8_t b, std::vector<InputEvent>& out);
  void afterEscEsc(uint8_t b, std::vector<InputEvent>& out);
  void c1Control(char32_t code);
  void inCsi(uint8_t b, std::vector<InputEvent>& out);
  void inSs3(uint8_t b, std::vector<InputEvent>& out);
  void inLinuxFn(uint8_t b, std::vector<InputEvent>& out);
  void inUtf8(uint8_t b, std::vector<InputEvent>& out);
  void inX10(uint8_t b, std::vector<InputEvent>& out);
  void inString(uint8_t b, std::vector<InputEvent>& out);
  void dispatchCsi(uint8_t final, std::vector<InputEvent>& out);
  void reset();

  State state_ = State::Ground;
  std::string seq_;     // parameter bytes of the sequence being read
  std::vector<long> params_;  // its numbers, kept so that a key allocates nothing once warm
  bool bad_ = false;    // the sequence is malformed or too long: drop it whole
  bool alt_ = false;    // an ESC came before the sequence: the key is held with alt
  bool c1_ = false;     // a C1 control (CSI, a string introducer) began it, not ESC
  char32_t cp_ = 0;     // code point being assembled from UTF-8
  int utf8Left_ = 0;    // continuation bytes still expected
  int utf8Length_ = 0;  // bytes of the whole character
  bool typedUtf8_ = false;
  // An OSC, DCS, SOS, PM or APC string from the terminal is read and dropped.
  uint8_t introducer_ = 0;     // its byte after ESC
  bool stringStarted_ = false;  // a byte of its text has come
  bool afterString_ = false;    // an ESC ended one: "ESC \\" is its terminator
  uint8_t stringLead_ = 0;      // a UTF-8 character of its text is under way:
  int stringLeft_ = 0;          // its first byte, and how many are still to come
};

}  // namespace kelp

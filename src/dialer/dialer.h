// The modem dialer: ctrl-T picks a telephone number off the screen and dials
// it on the first serial port with the option block's dial prefix; the port
// stays open for redials and while the user views on, until Backspace
// (ctrl-H) sends the hang-up string and closes it.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/options.h"
#include "core/view_lines.h"
#include "display/chooser.h"
#include "display/screen.h"
#include "file/movement.h"
#include "input/key_queue.h"
#include "input/prompts.h"
#include "platform/platform.h"

namespace kelp {

class Dialer {
 public:
  // The port's name; the host path is KELP_COM1's, else DefaultDevice.
  static constexpr const char* PortName = "\\DEV\\COM1";
  static constexpr const char* DefaultDevice = "/dev/ttyS0";
  static constexpr size_t ScreenTextSize = 64;
  using ScreenText = std::array<uint8_t, ScreenTextSize>;

  Dialer(Platform p, const OptionBlock& options, KeyQueue& keys, Screen& screen, Prompts& prompts,
         Movement& move, const ViewLines& lines, const FoundText& found)
      : p_(p), opt_(options), keys_(keys), screen_(screen), prompts_(prompts), move_(move),
        lines_(lines), found_(found) {}
  ~Dialer() { close(); }
  Dialer(const Dialer&) = delete;
  Dialer& operator=(const Dialer&) = delete;

  // ctrl-T.
  void dial();
  // Backspace (ctrl-H), and Esc at the dialling line.
  void hangUp();
  // The port closed without a word to the modem (the program's end).
  void close();
  bool portOpen() const { return port_ != 0; }

  // How many leading characters of the screen text belong to a telephone
  // number: blank, "(", ")", "-", "#" and the digits.
  static size_t numberLength(std::span<const uint8_t> text);
  // The host path the port name stands for.
  std::string portPath();

 private:
  // Opens and sets up the port unless it is open already.
  bool openPort();
  // False when a key ended a wait for the port (the key is taken).
  bool send(uint8_t byte);
  bool send(std::span<const uint8_t> bytes);
  // The pause, the prefix, the dialling line, the number and CR; false when
  // a key cut it short.
  bool dialOnce(const ScreenText& text, size_t length);
  // Whatever the modem has said, read and let go.
  void drainAnswer();
  // The found text when it is in the window, else the first text row.
  ScreenCell startingCell() const;
  // The y/n question with the key echoed; true for yes.
  bool confirmHangUp();

  Platform p_;
  const OptionBlock& opt_;
  KeyQueue& keys_;
  Screen& screen_;
  Prompts& prompts_;
  Movement& move_;
  const ViewLines& lines_;
  const FoundText& found_;
  int port_ = 0;
};

}  // namespace kelp

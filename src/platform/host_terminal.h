// The real terminal as the console's sink: draws the grid with xterm control
// sequences, takes the terminal over at the first picture and always gives it
// back, on every exit and on fatal signals.
#pragma once
#include <termios.h>

#include <functional>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/renderer.h"

namespace kelp {

class HostTerminal : public TerminalSink {
 public:
  using Writer = std::function<void(std::string_view)>;

  // Draws on the controlling terminal: standard output when it is a terminal,
  // else /dev/tty. Saves the terminal's settings and installs the signal
  // handlers that give it back. Make it before anything switches to raw mode.
  HostTerminal();
  // Sends everything to writer and touches no terminal (for tests).
  explicit HostTerminal(Writer writer);
  ~HostTerminal() override;
  HostTerminal(const HostTerminal&) = delete;
  HostTerminal& operator=(const HostTerminal&) = delete;

  // The terminal's size, rows and columns each 1..255 (25x80 when unknown).
  TerminalSize size() const;
  static TerminalSize querySize(int fd);

  // Screen saving off: draw on the normal screen, not the alternate one.
  // Takes effect at the take-over (the first present).
  void setScreenSaving(bool on) { screenSaving_ = on; }

  void present(const Console& console) override;
  bool passthrough(std::string_view bytes) override;
  void finish(const Console& console, ExitStyle style) override;
  void suspend(const Console& console) override;
  void resume() override;
  void setBrightBackground(bool on) override;
  // CSI 8 ; rows ; cols t, then the size read back; a terminal with fewer
  // rows than asked for is given a moment to grow. The size found at start
  // is asked for again at the end when another was asked for.
  std::optional<TerminalSize> requestSize(int rows, int cols) override;
  void stop(const Console& console) override;
  void cont() override;
  void sizeTaken() override { renderer_.invalidate(); }

  // The SGR sequence for a PC attribute (exposed for tests).
  static std::string sgrFor(uint8_t attr, bool brightBackground);

 private:
  void takeOver(std::string& out);
  void noteLineDiscipline();
  void giveBack(std::string& out);
  void appendShape(const Console& console, std::string& out);
  void appendPicture(const Console& console, std::string& out);
  void emit(std::string_view bytes);
  void armRescue();
  void restoreTermios();

  Writer writer_;
  int fd_ = -1;
  bool ownsFd_ = false;
  bool handlers_ = false;
  bool haveTermios_ = false;
  struct termios saved_ {};      // the settings found at start
  struct termios beforeChild_ {};  // the settings in force when a child starts

  bool screenSaving_ = true;
  bool takenOver_ = false;
  bool altScreen_ = false;
  bool finished_ = false;
  bool suspended_ = false;
  bool childScreen_ = false;  // after a child, until the next present
  bool stopped_ = false;
  TerminalSize startSize_;      // the terminal's size at start
  bool askedOtherSize_ = false;  // a size other than startSize_ was asked for

  Renderer renderer_;  // knows what the terminal shows
  std::string picture_;  // the bytes of one picture, kept so that a picture allocates nothing
  CursorShape sentShape_;
  bool shapeKnown_ = true;  // the terminal is at its default shape at start
};

}  // namespace kelp

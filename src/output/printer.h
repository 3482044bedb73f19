// Printing: lines echoed to the printer device as they are drawn.
#pragma once
#include <cstdint>
#include <string>

namespace kelp {

class Kelp;

class Printer {
 public:
  explicit Printer(Kelp& k) : k_(k) {}

  void toggle();        // P, alt-P
  void printFile();     // ctrl-P
  void closeDevice();   // ctrl-F
  // Draw line's echo of one record: a waiting keystroke is discarded and
  // stops the echo instead.
  void echoLine(const uint8_t* text, uint16_t len);
  // The run through the marked range, shared with copy to file, page by
  // page on the screen. False when a write to the output file failed: the
  // run stops there and the marked range is kept.
  bool outputMarkedRange();
  bool open();
  void close();

  // The host path the printer device name opens.
  std::string devicePath() const;

  bool echo = false;
  int handle = 0;

 private:
  // A waiting keystroke is read and thrown away.
  bool discardWaitingKey();
  Kelp& k_;
};

}  // namespace kelp

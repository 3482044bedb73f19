// Printing: lines echoed to the printer device as they are drawn.
#pragma once
#include <cstdint>

namespace kelp {

class Kelp;

class Printer {
 public:
  explicit Printer(Kelp& k) : k_(k) {}

  void toggle();        // P, alt-P
  void printFile();     // ctrl-P
  void closeDevice();   // ctrl-F
  // Draw line's echo of one record.
  void echoLine(const uint8_t* text, uint16_t len);
  // The run through the marked range, shared with copy to file.
  void outputMarkedRange();
  bool open();
  void close();

  bool echo = false;
  int handle = 0;

 private:
  Kelp& k_;
};

}  // namespace kelp

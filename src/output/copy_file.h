// Copy and append to file: the marked lines, or the found line, added to the
// end of a text file.
#pragma once
#include <cstdint>
#include <string>

namespace kelp {

class Kelp;

class CopyFile {
 public:
  explicit CopyFile(Kelp& k) : k_(k) {}

  void copyToFile(bool append);  // alt-D (false), alt-O (true)
  // Draw line's echo of one record; false when the write failed.
  bool writeLine(const uint8_t* text, uint16_t len);

  bool active = false;
  int handle = 0;
  bool named = false;
  std::string name;
  bool failed = false;

 private:
  Kelp& k_;
};

}  // namespace kelp

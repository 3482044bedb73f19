// Copy and append to file: the marked lines, or the found line, added to the
// end of a text file.
#pragma once
#include <cstdint>
#include <string>

namespace kelp {

class Kelp;

class CopyFile {
 public:
  // The "New file: " record: 63 characters and the key that ends them.
  static constexpr uint8_t NameMaximum = 64;

  explicit CopyFile(Kelp& k) : k_(k) {}

  void copyToFile(bool append);  // alt-D (false), alt-O (true)
  // Draw line's echo of one record; false when the write failed (the copy
  // then stops: active goes off and failed is set).
  bool writeLine(const uint8_t* text, uint16_t len);

  bool active = false;  // the copy-to-file flag
  int handle = 0;
  bool named = false;
  std::string name;
  bool failed = false;

 private:
  bool askName();
  bool openOutput();
  void writeFoundLine();
  bool write(const uint8_t* bytes, size_t n);
  void reportAt10(const std::string& text);
  void writeFailed();
  void finish();

  Kelp& k_;
};

}  // namespace kelp

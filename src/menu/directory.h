// The menu's directory state: the search spec (drive, path and file mask),
// the entry table read from it, and the bytes its entries use.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "menu/entry.h"
#include "platform/files.h"

namespace kelp {

class MenuDirectory {
 public:
  static constexpr size_t Limit = 1146;   // entries the table holds
  static constexpr size_t MaskLength = 12;
  static constexpr uint8_t SearchAttributes = 0x17;  // read-only, hidden, system, directories

  // Read the directory the search spec names, on the current drive, into the
  // table. onFull runs once when the table has reached its limit; reading
  // stops there.
  void read(Files& files, const std::function<void()>& onFull);

  // The search spec becomes the directory text (drive letter, ":", a path
  // ending in "\") followed by the mask.
  void setDirectory(const std::string& directoryText);
  // A new mask in place of the old one, cut to MaskLength characters (in
  // UTF-8 text a character may have several bytes).
  void setMask(const std::string& mask, bool utf8 = false);

  bool hasSpec() const { return !spec_.empty(); }
  const std::string& spec() const { return spec_; }
  size_t maskPos() const { return maskPos_; }
  const std::string& mask() const { return mask_; }
  std::string directory() const { return spec_.substr(0, maskPos_); }
  // Where the search looks: the search spec up to its last "\", for a mask may
  // name a subdirectory itself ("sub\*.c").
  std::string searchDirectory() const { return spec_.substr(0, spec_.find_last_of("\\/") + 1); }

  std::vector<MenuEntry>& entries() { return table_; }
  const std::vector<MenuEntry>& entries() const { return table_; }
  uint64_t usedBytes() const { return used_; }

 private:
  std::string spec_;
  size_t maskPos_ = 0;
  std::string mask_ = "*.*";
  std::vector<MenuEntry> table_;
  uint64_t used_ = 0;  // 64 bits: a directory of big files passes 4 GiB
};

// What the commands act on: the current entry, its path and its text.
struct MenuSelection {
  const MenuEntry* entry = nullptr;  // nothing when the table is empty
  // A file: the directory searched with the host name. Empty for a directory
  // entry, so the existence checks fail and nothing is passed on.
  std::string path;
  // The cell text from position 0 in 13 positions (marker and name for a
  // subdirectory), as the screen shows it.
  ColumnText display;
};

MenuSelection selectEntry(const MenuDirectory& dir, const MenuEntry* entry, bool utf8 = false);

// The letter of a drive number (1 = A).
char driveLetter(int drive);

}  // namespace kelp

// One directory entry of the file menu: the 22-byte record whose byte
// positions the sort setting names, and beside it the host's own name, which
// every operation uses.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "display/shown_text.h"
#include "platform/files.h"

namespace kelp {

struct MenuEntry {
  static constexpr size_t Size = 22;
  static constexpr uint8_t ParentMarker = 0x18;
  static constexpr uint8_t SubdirMarker = 0x19;

  std::array<uint8_t, Size> rec{};
  std::string hostName;
  uint64_t hostSize = 0;  // the size as the host has it (the record's field stops at 4 GiB)

  bool isDirectory() const { return rec[0] <= SubdirMarker; }
  bool isParent() const { return rec[0] == ParentMarker; }
  bool isSubdir() const { return rec[0] == SubdirMarker; }
  uint32_t size() const {
    return static_cast<uint32_t>(rec[16]) << 24 | static_cast<uint32_t>(rec[17]) << 16 |
           static_cast<uint32_t>(rec[18]) << 8 | rec[19];
  }
  uint16_t date() const { return static_cast<uint16_t>(rec[12] << 8 | rec[13]); }
  uint16_t time() const { return static_cast<uint16_t>(rec[14] << 8 | rec[15]); }
  uint8_t attributes() const { return rec[20]; }
};

// The record for a found directory entry; nothing for "." (skipped).
std::optional<MenuEntry> makeMenuEntry(const FoundEntry& found);

// The text of an entry's cell, width characters (the last one the 0xB0
// separator), for the files-per-line setting 1 to 9. The name comes from the
// host name: blank-padded 8.3 when it fits, else its first characters with
// "~" as the last (12 for a file, marker and 12 for a subdirectory). A record
// without a host name shows its name field.
// In UTF-8 text (utf8) the names are the host's characters, laid out by
// columns; the ColumnText forms are what the screen shows.
ColumnText menuCell(const MenuEntry& e, int setting, int width, bool dayFirst, bool utf8);
std::string menuCellText(const MenuEntry& e, int setting, int width, bool dayFirst);

// Setting 1 shows whole names. The name column is as wide as the longest
// name that does not fit 8.3, at least the classic 12 and at most what leaves
// the size, date, time and attributes room in the window; with only 8.3
// names the cells are the classic ones.
int wholeNameColumn(const std::vector<MenuEntry>& table, int windowWidth, bool utf8 = false);
// The cell of setting 1 for that name column: a name longer than the column
// runs over the details and is cut, "~" showing the cut, only at the
// window's width.
ColumnText wholeNameCell(const MenuEntry& e, int nameColumn, int windowWidth, bool dayFirst, bool utf8);
std::string wholeNameCellText(const MenuEntry& e, int nameColumn, int windowWidth, bool dayFirst);

// The grid that fits: the setting may be raised when not even one column fits.
struct MenuLayout {
  int setting = 5;
  int columns = 5;
  int width = 16;
};
int menuColumnWidth(int setting);
MenuLayout menuLayout(int setting, int screenCols);

// Sorting: the name pass and then the configured pass (Shell sort by
// exchanges, odd gaps). keyLen 0 sorts nothing. The name field (position 0,
// 12 bytes) and the extension (position 8, 3 bytes) are compared on the
// whole host names, so long names that share their 8.3 field keep their
// order; for 8.3 names that is the order of the record's bytes.
void sortPass(std::vector<MenuEntry>& table, unsigned keyPos, unsigned keyLen, bool descending);
void sortTable(std::vector<MenuEntry>& table, unsigned keyPos, unsigned keyLen, bool descending);

// The title line (127 characters before cutting; the search spec, shown as
// the menu shows names, cut or NUL-padded to 78) and the two bottom lines
// (80 characters each).
ColumnText menuTitle(unsigned currentPlusOne, unsigned count, const std::string& searchSpec, bool utf8);
std::string menuTitleLine(unsigned currentPlusOne, unsigned count, const std::string& searchSpec);
std::string menuCommandBar();
std::string menuStatsLine(unsigned count, uint64_t usedBytes, const std::string& freeField);
// The 10-character Free field text for a free-space figure.
std::string menuFreeField(uint64_t freeBytes);

}  // namespace kelp

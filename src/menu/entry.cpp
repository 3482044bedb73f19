#include "menu/entry.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "core/text.h"
#include "platform/cp437.h"

namespace kelp {

namespace {

constexpr size_t NameLen = 12;
constexpr size_t DatePos = 12;
constexpr size_t TimePos = 14;
constexpr size_t SizePos = 16;
constexpr size_t AttrPos = 20;
constexpr char Separator = static_cast<char>(0xB0);
constexpr char Diamond = 0x04;

// Base name and extension: the first "." after the first character splits
// them, so a leading "." of a hidden name stays with the base.
struct NameParts {
  std::string_view base;
  std::string_view ext;
  bool dotted = false;
};

NameParts splitName(std::string_view name) {
  const size_t dot = name.size() > 1 ? name.find('.', 1) : std::string_view::npos;
  if (dot == std::string_view::npos) return {name, {}, false};
  return {name.substr(0, dot), name.substr(dot + 1), true};
}

// The same split of a name as shown, by columns.
struct ShownParts {
  ColumnText base;
  ColumnText ext;
  bool dotted = false;
};

ShownParts splitShown(const ColumnText& name) {
  const size_t dot = name.size() > 1 ? name.find('.', 1) : std::string::npos;
  if (dot == std::string::npos) return {name, {}, false};
  return {name.sub(0, dot), name.sub(dot + 1), true};
}

// True when the 8.3 name field can hold the name whole, so the usual
// blank-padded layout shows it without loss.
bool fits83(const ShownParts& p) {
  if (p.base.empty() || p.base.size() > 8) return false;
  if (!p.dotted) return true;
  return !p.ext.empty() && p.ext.size() <= 3 && p.ext.find('.') == std::string::npos &&
         (p.ext.isCharacter(0) || p.ext.byteAt(0) > 0x20);
}

void putBytes(std::string& cell, size_t pos, std::string_view text) {
  for (size_t k = 0; k < text.size() && pos + k < cell.size(); ++k) cell[pos + k] = text[k];
}

void putBig(std::array<uint8_t, MenuEntry::Size>& rec, size_t pos, uint32_t v, int bytes) {
  for (int k = bytes - 1; k >= 0; --k) {
    rec[pos + static_cast<size_t>(k)] = static_cast<uint8_t>(v);
    v >>= 8;
  }
}

std::string_view recordBytes(const MenuEntry& e, size_t pos, size_t n) {
  return std::string_view(reinterpret_cast<const char*>(e.rec.data() + pos), n);
}

// The name area straight from the record: base, then "." and the extension
// when there is one (rules for files, subdirectories and the parent).
void putRecordName(ColumnText& cell, const MenuEntry& e) {
  const auto* r = e.rec.data();
  cell.put(0, recordBytes(e, 0, 8));
  if (e.isParent()) return;
  if (e.isSubdir()) {
    cell.put(8, recordBytes(e, 8, 1));
    if (r[9] > 0x20) {
      cell.put(9, ".");
      cell.put(10, recordBytes(e, 9, 3));
    }
    return;
  }
  if (r[8] > 0x20) {
    cell.put(8, ".");
    cell.put(9, recordBytes(e, 8, 3));
  }
}

// The name area from the host name, which may be longer than 8.3 or hold
// characters the record cannot show. A long name is cut before the
// separator, "~" showing the cut.
void putHostName(ColumnText& cell, const MenuEntry& e, size_t width, bool utf8) {
  const ColumnText shown = shownNameText(e.hostName, utf8);
  const ShownParts p = splitShown(shown);
  const bool dir = e.isSubdir();
  const size_t start = dir ? 1 : 0;
  if (dir) cell.setByte(0, MenuEntry::SubdirMarker);
  if (fits83(p)) {
    cell.put(start, p.base);
    if (p.dotted) {
      cell.put(start + 8, ".");
      cell.put(start + 9, p.ext);
    }
    return;
  }
  const size_t room = std::min(NameLen, width > start + 1 ? width - start - 1 : 0);
  cell.put(start, shown.cutWithTilde(room));
}

// Month, day and two-digit year (day first when asked), with or without
// the separators of the status line.
std::string dateText(uint16_t date, bool dayFirst, bool separated) {
  const std::string month = twoDigits((date >> 5) & 0x0Fu);
  const std::string day = twoDigits(date & 0x1Fu);
  const std::string year = twoDigits((1980u + (date >> 9)) % 100);
  const std::string sep = separated ? (dayFirst ? "-" : "/") : "";
  return dayFirst ? day + sep + month + sep + year : month + sep + day + sep + year;
}

std::string timeText(uint16_t time) {
  return twoDigits((time >> 11) & 0x1Fu) + ":" + twoDigits((time >> 5) & 0x3Fu);
}

std::string attributeText(uint8_t a) {
  std::string out = "----";
  if (a & attr::Archive) out[0] = 'A';
  if (a & attr::System) out[1] = 'S';
  if (a & attr::Hidden) out[2] = 'H';
  if (a & attr::ReadOnly) out[3] = 'R';
  return out;
}

// Two texts compared as unsigned bytes, the shorter one blank-padded as the
// record's fields are: the sign of b minus a.
int comparePadded(std::string_view a, std::string_view b) {
  const size_t n = std::max(a.size(), b.size());
  for (size_t k = 0; k < n; ++k) {
    const auto x = static_cast<uint8_t>(k < a.size() ? a[k] : ' ');
    const auto y = static_cast<uint8_t>(k < b.size() ? b[k] : ' ');
    if (x != y) return y < x ? -1 : 1;
  }
  return 0;
}

// The whole name's parts as the name field orders them: the marker of a
// directory before its base name, then the extension.
struct NameKey {
  std::string base;
  std::string ext;
};

std::optional<NameKey> nameKey(const MenuEntry& e) {
  if (e.isParent() || e.hostName.empty()) return std::nullopt;
  const NameParts p = splitName(e.hostName);
  NameKey k{std::string(p.base), std::string(p.ext)};
  if (e.isSubdir()) k.base.insert(k.base.begin(), static_cast<char>(MenuEntry::SubdirMarker));
  // As in the record: a file never begins at or below the markers.
  if (!e.isDirectory() && !k.base.empty() && static_cast<uint8_t>(k.base[0]) <= MenuEntry::SubdirMarker)
    k.base[0] = '?';
  return k;
}

int compareRecordBytes(const MenuEntry& a, const MenuEntry& b, unsigned pos, unsigned len) {
  if (pos >= MenuEntry::Size) return 0;
  const size_t n = std::min<size_t>(len, MenuEntry::Size - pos);
  return std::memcmp(b.rec.data() + pos, a.rec.data() + pos, n);
}

// The name field: the whole base names, then the whole extensions.
int compareNames(const MenuEntry& a, const MenuEntry& b) {
  const std::optional<NameKey> x = nameKey(a), y = nameKey(b);
  if (!x || !y) return compareRecordBytes(a, b, 0, NameLen);
  if (const int c = comparePadded(x->base, y->base)) return c;
  return comparePadded(x->ext, y->ext);
}

// Unsigned comparison of the key bytes; a key reaching past the record
// compares only the bytes the record has. The name field and a file's
// extension compare whole.
int compareKey(const MenuEntry& a, const MenuEntry& b, unsigned pos, unsigned len) {
  if (pos == 0 && len == NameLen) return compareNames(a, b);
  if (pos == 8 && len == 3 && !a.isDirectory() && !b.isDirectory() && !a.hostName.empty() &&
      !b.hostName.empty())
    return comparePadded(splitName(a.hostName).ext, splitName(b.hostName).ext);
  return compareRecordBytes(a, b, pos, len);
}

// Whether A (earlier) and B (gap later) must be exchanged.
bool outOfOrder(const MenuEntry& a, const MenuEntry& b, unsigned pos, unsigned len, bool descending) {
  const int c = compareKey(a, b, pos, len);  // sign of B's key minus A's
  if (c == 0) {
    if (pos == 0) return false;
    return compareNames(a, b) < 0;
  }
  // Only a pair of subdirectories compares ascending: testing B alone would
  // let a file and a subdirectory swap back and forth between gaps.
  if (!descending || (a.isSubdir() && b.isSubdir())) return c < 0;
  return c > 0;
}

}  // namespace

std::optional<MenuEntry> makeMenuEntry(const FoundEntry& found) {
  if (found.name == ".") return std::nullopt;
  MenuEntry e;
  e.hostName = found.name;
  e.rec.fill(' ');
  e.rec[AttrPos] = found.attributes;
  e.rec[21] = 0;
  putBig(e.rec, TimePos, found.stamp.time, 2);
  putBig(e.rec, DatePos, found.stamp.date, 2);
  // The record's size field is 32 bits: larger files show the largest value.
  const uint32_t size = found.size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(found.size);
  putBig(e.rec, SizePos, size, 4);
  e.hostSize = found.size;

  // Only ".." is the parent; a dot-directory is an ordinary directory here.
  if (found.name == "..") {
    e.rec[0] = MenuEntry::ParentMarker;
    e.rec[1] = '.';
    e.rec[2] = '.';
    return e;
  }
  const bool dir = (found.attributes & attr::Directory) != 0;
  const size_t start = dir ? 1 : 0;
  if (dir) e.rec[0] = MenuEntry::SubdirMarker;
  const NameParts p = splitName(found.name);
  for (size_t k = 0; k < p.base.size() && k < 8; ++k) e.rec[start + k] = static_cast<uint8_t>(p.base[k]);
  for (size_t k = 0; k < p.ext.size() && k < 3; ++k) e.rec[start + 8 + k] = static_cast<uint8_t>(p.ext[k]);
  // A file's first byte must stay above the markers, or it would pass for a
  // directory entry.
  if (!dir && e.rec[0] <= MenuEntry::SubdirMarker) e.rec[0] = '?';
  return e;
}

namespace {

// The name area as the 8.3 cells have it.
void putName(ColumnText& cell, const MenuEntry& e, bool utf8) {
  if (e.isParent() || e.hostName.empty())
    putRecordName(cell, e);
  else
    putHostName(cell, e, cell.size(), utf8);
}

// Size or "<DIR>", date, time and attributes, d columns right of where
// the classic cells have them.
void putDetails(ColumnText& cell, const MenuEntry& e, int setting, bool dayFirst, size_t d = 0) {
  const bool file = !e.isDirectory();
  if (setting >= 1 && setting <= 4) {
    if (file)
      cell.put(d + 12, scaledField(e.hostSize, 7));
    else
      cell.put(d + 14, "<DIR>");
  }
  if (setting == 3) cell.put(d + 20, dateText(e.date(), dayFirst, false));
  if (setting == 1 || setting == 2) {
    if (file) {
      cell.put(d + 12, " ");
      cell.put(d + 13, scaledField(e.hostSize, 9));
    }
    cell.put(d + 23, dateText(e.date(), dayFirst, true) + " " + timeText(e.time()));
  }
  if (setting == 1) cell.put(d + 39, attributeText(e.attributes()));
}

// A name the 8.3 cells cannot show whole: its shown text and the column it
// starts at (after a subdirectory's marker); nothing for the others.
struct LongName {
  ColumnText shown;
  size_t start = 0;
  size_t end() const { return start + shown.size(); }
};

std::optional<LongName> longName(const MenuEntry& e, bool utf8) {
  if (e.isParent() || e.hostName.empty()) return std::nullopt;
  ColumnText shown = shownNameText(e.hostName, utf8);
  if (fits83(splitShown(shown))) return std::nullopt;
  return LongName{std::move(shown), e.isSubdir() ? size_t{1} : size_t{0}};
}

constexpr size_t ClassicName = 12;
constexpr size_t ClassicWidth = 46;  // setting 1's cell

}  // namespace

ColumnText menuCell(const MenuEntry& e, int setting, int width, bool dayFirst, bool utf8) {
  if (width <= 0) return {};
  ColumnText cell(static_cast<size_t>(width));
  putName(cell, e, utf8);
  putDetails(cell, e, setting, dayFirst);
  cell.setByte(cell.size() - 1, Separator);
  return cell;
}

std::string menuCellText(const MenuEntry& e, int setting, int width, bool dayFirst) {
  return menuCell(e, setting, width, dayFirst, false).toBytes();
}

int wholeNameColumn(const std::vector<MenuEntry>& table, int windowWidth, bool utf8) {
  size_t longest = ClassicName;
  for (const MenuEntry& e : table)
    if (const std::optional<LongName> n = longName(e, utf8)) longest = std::max(longest, n->end());
  const size_t room = windowWidth > 0 ? static_cast<size_t>(windowWidth) : 0;
  const size_t most = room > ClassicWidth ? room - (ClassicWidth - ClassicName) : ClassicName;
  return static_cast<int>(std::min(longest, most));
}

ColumnText wholeNameCell(const MenuEntry& e, int nameColumn, int windowWidth, bool dayFirst, bool utf8) {
  const size_t d = static_cast<size_t>(std::max(nameColumn, static_cast<int>(ClassicName))) - ClassicName;
  ColumnText cell(ClassicWidth + d);
  const std::optional<LongName> name = longName(e, utf8);
  if (!name || name->end() <= ClassicName + d) {
    if (name) {
      if (e.isSubdir()) cell.setByte(0, MenuEntry::SubdirMarker);
      cell.put(name->start, name->shown);
    } else {
      putName(cell, e, utf8);
    }
    putDetails(cell, e, 1, dayFirst, d);
    cell.setByte(cell.size() - 1, Separator);
    return cell;
  }
  // Longer than the column: the name alone, as far as the window reaches.
  const size_t room = static_cast<size_t>(std::max(windowWidth, 1));
  if (name->end() > cell.size()) cell.resize(std::min(name->end(), std::max(room, cell.size())));
  cell.setByte(0, e.isSubdir() ? MenuEntry::SubdirMarker : ' ');
  cell.put(name->start, name->shown.cutWithTilde(std::min(cell.size(), room) - name->start));
  if (name->end() < cell.size()) cell.setByte(cell.size() - 1, Separator);
  return cell;
}

std::string wholeNameCellText(const MenuEntry& e, int nameColumn, int windowWidth, bool dayFirst) {
  return wholeNameCell(e, nameColumn, windowWidth, dayFirst, false).toBytes();
}

int menuColumnWidth(int setting) {
  static constexpr int Widths[9] = {46, 40, 27, 20, 16, 13, 18, 16, 14};
  return Widths[std::clamp(setting, 1, 9) - 1];
}

MenuLayout menuLayout(int setting, int screenCols) {
  MenuLayout l;
  l.setting = std::clamp(setting, 1, 9);
  for (;;) {
    l.width = menuColumnWidth(l.setting);
    l.columns = l.setting;
    while (l.columns * l.width - 1 > screenCols && l.columns > 1) --l.columns;
    if (l.width - 1 <= screenCols || l.setting == 9) return l;
    ++l.setting;
  }
}

void sortPass(std::vector<MenuEntry>& table, unsigned keyPos, unsigned keyLen, bool descending) {
  size_t first = 0;
  if (keyPos != 0)
    while (first < table.size() && table[first].isDirectory()) ++first;
  if (first >= table.size()) return;
  const size_t m = table.size() - first;
  if (m <= 1) return;
  // Entries are numbered from 1 within the range: entry i is table[first + i - 1].
  auto at = [&](size_t i) -> MenuEntry& { return table[first + i - 1]; };
  size_t gap = m;
  while (gap > 1) {
    gap = (gap / 2) | 1;
    for (size_t i = 1; i <= m - gap; ++i) {
      size_t j = i;
      while (outOfOrder(at(j), at(j + gap), keyPos, keyLen, descending)) {
        std::swap(at(j), at(j + gap));
        if (j <= gap) break;
        j -= gap;
      }
    }
  }
}

void sortTable(std::vector<MenuEntry>& table, unsigned keyPos, unsigned keyLen, bool descending) {
  if (keyLen == 0) return;
  sortPass(table, 0, 12, false);
  sortPass(table, keyPos, keyLen, descending);
}

ColumnText menuTitle(unsigned currentPlusOne, unsigned count, const std::string& searchSpec, bool utf8) {
  std::string line = "KELP - File Selection ";
  line += decimalField(count == 0 ? 0 : currentPlusOne, 8);
  line += " of ";
  line += decimalLeft(count, 8);
  line += " Path: ";
  ColumnText title = ColumnText::bytes(line);
  // The search spec is a 78-character NUL-padded buffer.
  ColumnText spec = shownPathText(searchSpec, utf8).sub(0, 78);
  spec.resize(78, '\0');
  title += spec;
  return title;
}

std::string menuTitleLine(unsigned currentPlusOne, unsigned count, const std::string& searchSpec) {
  return menuTitle(currentPlusOne, count, searchSpec, false).toBytes();
}

std::string menuCommandBar() {
  return "Kelp  Copy  Del  Edit  Move  Path  Ren  Sort   ViewArc   1-9  F1=Help  F10=Exit ";
}

std::string menuStatsLine(unsigned count, uint64_t usedBytes, const std::string& freeField) {
  std::string line(80, ' ');
  putBytes(line, 0, "Files:");
  putBytes(line, 8, decimalLeft(count, 8));
  line[16] = Diamond;
  putBytes(line, 18, "Used:");
  putBytes(line, 24, scaledLeft(usedBytes, 10));
  line[34] = Diamond;
  putBytes(line, 36, "Free:");
  putBytes(line, 42, fitWidth(freeField, 10));
  line[52] = Diamond;
  putBytes(line, 54, "F3=Menu  F1=Help  F10=Exit");
  return line;
}

std::string menuFreeField(uint64_t freeBytes) { return scaledLeft(freeBytes, 10); }

}  // namespace kelp

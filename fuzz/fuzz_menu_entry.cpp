// Directory names and attributes of any bytes made into menu entries: the
// record keeps files and directories apart, the shown name holds no control
// characters, every cell has its width and shows the name, and sorting
// orders the table without losing an entry; in UTF-8 text every cell takes
// its columns exactly.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/cp437.h"
#include "file/utf8_text.h"
#include "menu/entry.h"

namespace {

using kelp::FoundEntry;
using kelp::MenuEntry;

void require(bool ok) {
  if (!ok) std::abort();
}

bool controlByte(char c) {
  const auto b = static_cast<uint8_t>(c);
  return b < 0x20 || b == 0x7F;
}

void checkEntry(const FoundEntry& f, const MenuEntry& e) {
  require(e.hostName == f.name);
  require(e.hostSize == f.size);
  require(e.size() == (f.size > 0xFFFFFFFFu ? 0xFFFFFFFFu : f.size));
  require(e.date() == f.stamp.date && e.time() == f.stamp.time);
  require(e.attributes() == f.attributes);
  if (f.name == "..") require(e.isParent());
  else if (f.attributes & kelp::attr::Directory) require(e.isSubdir());
  else require(!e.isDirectory());

  const std::string shown = kelp::shownName(f.name);
  require(shown.size() <= f.name.size());
  require(std::none_of(shown.begin(), shown.end(), controlByte));
  bool plain = true;
  for (char c : f.name) plain = plain && !controlByte(c) && static_cast<uint8_t>(c) < 0x80;
  if (plain) require(shown == f.name);

  for (int setting = 1; setting <= 9; ++setting) {
    const int width = kelp::menuColumnWidth(setting);
    const std::string cell = kelp::menuCellText(e, setting, width, setting & 1);
    require(cell.size() == static_cast<size_t>(width));
    require(static_cast<uint8_t>(cell.back()) == 0xB0);
    for (size_t i = 1; i < cell.size(); ++i) require(!controlByte(cell[i]));
    if (e.isParent() || f.name.empty()) continue;
    // The name's first characters open the cell, after a subdirectory's marker.
    const size_t start = e.isSubdir() ? 1 : 0;
    if (e.isSubdir()) require(cell[0] == MenuEntry::SubdirMarker);
    else require(!controlByte(cell[0]));
    const size_t dot = shown.size() > 1 ? shown.find('.', 1) : std::string::npos;
    const size_t base = std::min(dot == std::string::npos ? shown.size() : dot, size_t{8});
    const size_t room = std::min<size_t>(12, static_cast<size_t>(width) - start - 1);
    const size_t k = std::min(base, room - 1);
    require(cell.compare(start, k, shown, 0, k) == 0);
  }
  // UTF-8 text: each cell takes its columns exactly (a wide character is
  // never cut in half), ends in the separator and shows no control byte.
  for (int setting = 1; setting <= 9; ++setting) {
    const int width = kelp::menuColumnWidth(setting);
    const kelp::ColumnText cell = kelp::menuCell(e, setting, width, setting & 1, true);
    require(cell.size() == static_cast<size_t>(width));
    require(cell.byteAt(cell.size() - 1) == 0xB0);
    const std::string text = cell.toUtf8();
    require(std::none_of(text.begin(), text.end(), controlByte));
    require(kelp::textColumns(reinterpret_cast<const uint8_t*>(text.data()), text.size()) == width);
  }
  const kelp::ColumnText whole = kelp::wholeNameCell(e, 30, 80, false, true);
  const std::string text = whole.toUtf8();
  require(kelp::textColumns(reinterpret_cast<const uint8_t*>(text.data()), text.size()) ==
          static_cast<int>(whole.size()));
}

// Two texts in byte order, the shorter as if padded with blanks.
int comparePadded(const std::string& a, const std::string& b) {
  const size_t n = std::max(a.size(), b.size());
  for (size_t k = 0; k < n; ++k) {
    const auto x = static_cast<uint8_t>(k < a.size() ? a[k] : ' ');
    const auto y = static_cast<uint8_t>(k < b.size() ? b[k] : ' ');
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// A host name's base (up to its first dot after the first byte) and extension.
std::pair<std::string, std::string> baseAndExt(const std::string& name) {
  const size_t dot = name.size() > 1 ? name.find('.', 1) : std::string::npos;
  if (dot == std::string::npos) return {name, {}};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

int compareRecord(const MenuEntry& a, const MenuEntry& b, unsigned pos, unsigned len) {
  if (pos >= MenuEntry::Size) return 0;
  return std::memcmp(a.rec.data() + pos, b.rec.data() + pos, std::min<size_t>(len, MenuEntry::Size - pos));
}

// The name field orders whole names: subdirectories before files, then the
// whole base names, then the whole extensions (long names are not cut to
// the record's 8 and 3 bytes); the parent entry and empty names go by the
// record's bytes.
int compareName(const MenuEntry& a, const MenuEntry& b) {
  if (a.isParent() || b.isParent() || a.hostName.empty() || b.hostName.empty())
    return compareRecord(a, b, 0, 12);
  auto key = [](const MenuEntry& e) {
    auto [base, ext] = baseAndExt(e.hostName);
    if (e.isSubdir()) base.insert(base.begin(), static_cast<char>(MenuEntry::SubdirMarker));
    else if (!base.empty() && static_cast<uint8_t>(base[0]) <= MenuEntry::SubdirMarker) base[0] = '?';
    return std::pair{base, ext};
  };
  const auto x = key(a), y = key(b);
  if (const int c = comparePadded(x.first, y.first)) return c;
  return comparePadded(x.second, y.second);
}

// Key bytes of a and b compared as the sort does (past the record: equal);
// the name field and a file's extension compare whole.
int compareKey(const MenuEntry& a, const MenuEntry& b, unsigned pos, unsigned len) {
  if (pos == 0 && len == 12) return compareName(a, b);
  if (pos == 8 && len == 3 && !a.isDirectory() && !b.isDirectory() && !a.hostName.empty() &&
      !b.hostName.empty())
    return comparePadded(baseAndExt(a.hostName).second, baseAndExt(b.hostName).second);
  return compareRecord(a, b, pos, len);
}

void checkSort(std::vector<MenuEntry> table, unsigned pos, unsigned len, bool descending) {
  const std::vector<MenuEntry> given = table;
  kelp::sortTable(table, pos, len, descending);
  auto names = [](const std::vector<MenuEntry>& t) {
    std::vector<std::string> n;
    for (const auto& e : t) n.push_back(e.hostName);
    return n;
  };
  std::vector<std::string> before = names(given), after = names(table);
  if (len == 0) {  // no sort at all
    require(before == after);
    return;
  }
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  require(before == after);  // nothing lost, nothing doubled
  if (pos == 0) {
    if (!descending)
      for (size_t i = 1; i < table.size(); ++i) require(compareKey(table[i - 1], table[i], 0, len) <= 0);
    return;
  }
  // Directories first, in name order; then the files by the key, ties in
  // name order.
  size_t dirs = 0;
  while (dirs < table.size() && table[dirs].isDirectory()) ++dirs;
  for (size_t i = dirs; i < table.size(); ++i) require(!table[i].isDirectory());
  for (size_t i = 1; i < dirs; ++i) require(compareName(table[i - 1], table[i]) <= 0);
  for (size_t i = dirs + 1; i < table.size(); ++i) {
    const int c = compareKey(table[i - 1], table[i], pos, len);
    require(descending ? c >= 0 : c <= 0);
    if (c == 0) require(compareName(table[i - 1], table[i]) <= 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const unsigned pos = in.ConsumeIntegralInRange<unsigned>(0, 24);
  const unsigned len = in.ConsumeIntegralInRange<unsigned>(0, 24);
  const bool descending = in.ConsumeBool();
  std::vector<MenuEntry> table;
  while (in.remaining_bytes() > 0 && table.size() < 40) {
    FoundEntry f;
    f.attributes = in.ConsumeIntegral<uint8_t>();
    f.size = in.ConsumeBool() ? in.ConsumeIntegral<uint64_t>() : in.ConsumeIntegral<uint16_t>();
    f.stamp.date = in.ConsumeIntegral<uint16_t>();
    f.stamp.time = in.ConsumeIntegral<uint16_t>();
    f.name = in.ConsumeRandomLengthString(300);
    const auto e = kelp::makeMenuEntry(f);
    if (f.name == ".") {
      require(!e);
      continue;
    }
    require(e.has_value());
    checkEntry(f, *e);
    table.push_back(*e);
  }
  checkSort(table, pos, len, descending);
  return 0;
}
